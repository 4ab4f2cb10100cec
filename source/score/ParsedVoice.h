#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace brevora
{
// One voice of an instrument block: its bar lines, each split into cells.
struct ParsedVoice
{
    int number = 0; // from "voice:"; kept for the reader, unused by the conversion
    std::vector<std::vector<juce::String>> bars;

    friend bool operator== (const ParsedVoice&, const ParsedVoice&) = default;
};
} // namespace brevora
