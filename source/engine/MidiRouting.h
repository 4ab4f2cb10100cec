#pragma once

namespace juce
{
class MidiBuffer;
}

namespace brevora
{
class PlaybackSnapshot;
class SoundingNotes;

// Turns the part of the arrangement inside one block's window into note-ons and
// note-offs. Stateless: the same window gives the same events.
class MidiRouting
{
public:
    // Adds the note-on of every note starting in [windowStart, windowEnd) and
    // the note-off of every note ending there, at the sample offset
    // trunc ((time - windowStart) / qps) with qps = tempoBpm / 60 / sampleRate.
    // Events at one offset leave in arrangement order (clips, then notes, a
    // note's note-on before its note-off). When `sounding` is given it is told
    // about every event added. Never allocates; the buffer grows only past its
    // reserved size.
    void routeBlock (juce::MidiBuffer& midi,
                     double windowStart,
                     double windowEnd,
                     int numSamples,
                     double sampleRate,
                     double tempoBpm,
                     const PlaybackSnapshot* snapshot,
                     SoundingNotes* sounding = nullptr) const noexcept;
};
} // namespace brevora
