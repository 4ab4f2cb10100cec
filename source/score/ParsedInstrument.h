#pragma once

#include "score/ParsedVoice.h"

namespace brevora
{
// One instrument block of a score.
struct ParsedInstrument
{
    juce::String name;
    juce::String cell; // the length of one cell as written, e.g. "1/16"
    int startBar = 0;
    int endBar = 0;
    int voiceCount = 0; // as declared; voices may hold fewer
    std::vector<ParsedVoice> voices;

    friend bool operator== (const ParsedInstrument&, const ParsedInstrument&) = default;

    // Cells that fill one bar; an unknown cell text counts as quarters.
    int cellsPerBar() const
    {
        if (cell == "1/16")
            return 16;
        if (cell == "1/8")
            return 8;
        if (cell == "1/4")
            return 4;
        if (cell == "1/2")
            return 2;
        if (cell == "1/1")
            return 1;
        return 4;
    }
};
} // namespace brevora
