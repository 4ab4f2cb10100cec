#pragma once

#include "engine/SongTiming.h"
#include "score/ParsedInstrument.h"

#include <optional>

namespace brevora
{
// The result of reading a score text. totalBars is only reported; without
// their header lines tempo and totalBars keep these starting values.
struct ParsedScore
{
    static constexpr int DefaultTempo = 120; // the arrangement export's tempo
    static constexpr int DefaultTotalBars = 0;

    double tempo = DefaultTempo;
    juce::String timeSignature;
    int totalBars = DefaultTotalBars;
    std::vector<ParsedInstrument> instruments;

    friend bool operator== (const ParsedScore&, const ParsedScore&) = default;

    // The meter the time_signature line names; nothing when there is no such
    // line or it names no meter (the score is then read in 4/4).
    std::optional<TimeSignature> meter() const { return TimeSignature::parse (timeSignature); }
    bool hasUnreadableMeter() const { return timeSignature.isNotEmpty() && !meter().has_value(); }

    // The bars and tempo the conversion uses: the score's meter (4/4 without
    // one) and its tempo taken into the song's range.
    SongTiming timing() const { return SongTiming (meter().value_or (TimeSignature {}), tempo); }
};
} // namespace brevora
