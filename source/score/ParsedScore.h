#pragma once

#include "score/ParsedInstrument.h"

namespace brevora
{
// The result of reading a score text. tempo and totalBars are only reported;
// without their header lines they keep these starting values.
struct ParsedScore
{
    static constexpr int DefaultTempo = 120; // the arrangement export's tempo
    static constexpr int DefaultTotalBars = 0;

    int tempo = DefaultTempo;
    juce::String timeSignature;
    int totalBars = DefaultTotalBars;
    std::vector<ParsedInstrument> instruments;

    friend bool operator== (const ParsedScore&, const ParsedScore&) = default;
};
} // namespace brevora
