#pragma once

#include <limits>

namespace juce
{
class MidiBuffer;
}

namespace brevora
{
class ControllerChase;
class PlaybackSnapshot;
class SoundingNotes;

// Turns the part of the arrangement inside one block's window into note-ons and
// note-offs. Stateless: the same window gives the same events. With a table of
// sounding notes, a note-off goes out only for a note that still sounds: one
// that a jump or a loop has already ended is not ended twice.
class MidiRouting
{
public:
    // Adds the note-on of every note starting in [windowStart, windowEnd), the
    // note-off of every note ending there and every controller event there,
    // at the sample offset trunc ((time - windowStart) / qps) with
    // qps = tempoBpm / 60 / sampleRate. Events at one offset leave note-offs
    // of earlier notes first, then controller events, then note-ons, then the
    // note-offs of notes that began at that offset, each in arrangement order
    // (clips, then notes or events). When `sounding` is given it is told
    // about every note event added, and `controllers` about every controller
    // event. Never allocates; the buffer grows only past its reserved size.
    void routeBlock (juce::MidiBuffer& midi,
                     double windowStart,
                     double windowEnd,
                     int numSamples,
                     double sampleRate,
                     double tempoBpm,
                     const PlaybackSnapshot* snapshot,
                     SoundingNotes* sounding = nullptr,
                     ControllerChase* controllers = nullptr) const noexcept;

    // A span of the timeline mapped onto a run of a block's samples.
    struct Window
    {
        double startQ, endQ; // [startQ, endQ) spans the run's samples evenly
        int firstSample, numSamples;
        double fromQ = -std::numeric_limits<double>::infinity(); // nothing earlier plays
        double untilQ = std::numeric_limits<double>::infinity(); // nothing from here on plays
    };

    // The same for one window: events in [max (startQ, fromQ), min (endQ, untilQ))
    // at firstSample + trunc ((time - startQ) / ((endQ - startQ) / numSamples)),
    // where a millionth of a sample short of the next sample counts as it.
    void routeWindow (juce::MidiBuffer& midi,
                      const Window& window,
                      const PlaybackSnapshot* snapshot,
                      SoundingNotes* sounding,
                      ControllerChase* controllers = nullptr) const noexcept;

private:
    void route (juce::MidiBuffer& midi,
                double startQ,
                double endQ,
                double qps,
                int firstSample,
                int numSamples,
                double fromQ,
                double untilQ,
                double roundingAllowance,
                const PlaybackSnapshot* snapshot,
                SoundingNotes* sounding,
                ControllerChase* controllers) const noexcept;
};
} // namespace brevora
