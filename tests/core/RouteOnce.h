#pragma once

#include "TestHelpers.h"
#include "engine/MidiRouting.h"
#include "engine/PlaybackSnapshot.h"

#include <vector>

namespace brevora::test
{
// One block routed from quarter windowStart, the way the processor derives
// the window from the block's size, rate and tempo: the events it made.
inline std::vector<Event>
route (const std::vector<ClipSnapshot>& clips, double windowStart, int numSamples, double sampleRate, double tempo)
{
    const PlaybackSnapshot snapshot (clips);
    const double windowEnd = windowStart + numSamples * (tempo / 60.0 / sampleRate);
    juce::MidiBuffer midi;
    MidiRouting().routeBlock (midi, windowStart, windowEnd, numSamples, sampleRate, tempo, &snapshot);
    return eventsOf (midi);
}

// A row of a routing table: clips, one block, the events it must make.
struct RouterCase
{
    const char* name;
    std::vector<ClipSnapshot> clips;
    double windowStart;
    int numSamples;
    double sampleRate;
    double tempo;
    std::vector<Event> expected;
};
} // namespace brevora::test
