#pragma once

#include "ReceivingInstrument.h"
#include "engine/PlaybackSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace juce::detail
{
// JUCE's own step of its message loop (juce_events); lets the tests run the
// message thread's queue without modal loops.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce::detail

namespace brevora::test
{
// Runs the message queue (timers, asynchronous calls) for about `ms` milliseconds.
// A table case's name as a test name (letters, digits and underscores, unique
// by its index), so that each case is a readable ctest entry of its own.
inline std::string caseName (const char* name, size_t index)
{
    std::string result;
    for (const char* c = name; *c != 0; ++c)
        result += std::isalnum ((unsigned char) *c) ? *c : '_';
    return result + "_" + std::to_string (index);
}

inline void pumpMessages (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (!juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

// One MIDI event as it left a block.
struct Event
{
    int sample;
    std::array<uint8_t, 3> bytes;

    friend bool operator== (const Event&, const Event&) = default;
    friend std::ostream& operator<< (std::ostream& os, const Event& e)
    {
        return os << "{" << e.sample << ": " << std::hex << (int) e.bytes[0] << " " << std::dec << (int) e.bytes[1] << " "
                  << (int) e.bytes[2] << "}";
    }
};

inline std::vector<Event> eventsOf (const juce::MidiBuffer& midi)
{
    std::vector<Event> result;
    for (const auto metadata : midi)
    {
        Event e { metadata.samplePosition, { 0, 0, 0 } };
        for (int i = 0; i < std::min (3, metadata.numBytes); ++i)
            e.bytes[(size_t) i] = metadata.data[i];
        result.push_back (e);
    }
    return result;
}

inline Event noteOn (int sample, int channel, int pitch, int velocity)
{
    return { sample, { (uint8_t) (0x90 | (channel - 1)), (uint8_t) pitch, (uint8_t) velocity } };
}

inline Event noteOff (int sample, int channel, int pitch) { return { sample, { (uint8_t) (0x80 | (channel - 1)), (uint8_t) pitch, 0 } }; }

// Every event of a run of blocks with the index of its block: a timeline
// that says in which block, and where in it, each event came.
using Timeline = std::vector<std::pair<size_t, Event>>;
inline Timeline timelineOf (const std::vector<std::vector<Event>>& blocks)
{
    Timeline all;
    for (size_t b = 0; b < blocks.size(); ++b)
        for (const auto& e : blocks[b])
            all.emplace_back (b, e);
    return all;
}

// The playback rule written out plainly: every note of every clip is looked
// at for every window. The indexed router must give exactly this. At one
// offset the note-offs of notes that began earlier leave first, then the
// note-ons, then the note-offs of notes that began at that offset, each in
// arrangement order.
inline void referenceRouteBlock (juce::MidiBuffer& midi,
                                 double windowStart,
                                 double windowEnd,
                                 int numSamples,
                                 double sampleRate,
                                 double tempoBpm,
                                 const std::vector<ClipSnapshot>* clips)
{
    if (clips == nullptr)
        return;

    const double qps = tempoBpm / 60.0 / sampleRate;

    struct Found
    {
        double offset;
        int rank;
        juce::MidiMessage message;
    };
    std::vector<Found> found; // in arrangement order

    for (const auto& clip : *clips)
    {
        const int channel = clip.track >= 1 ? ((clip.track - 1) % 16) + 1 : 1;
        const double clipStart = (double) clip.startQ;

        for (const auto& note : clip.notes)
        {
            const double on = clipStart + note.startTick / 960.0;
            const double off = on + note.lengthTicks / 960.0;

            if (windowStart > off || windowEnd < on)
                continue;

            const double onOffset = std::trunc ((on - windowStart) / qps);
            if (windowStart <= on && on < windowEnd)
            {
                if (onOffset >= 0 && onOffset < numSamples)
                    found.push_back ({ onOffset, 1, juce::MidiMessage::noteOn (channel, note.pitch & 127, (juce::uint8) note.velocity) });
            }

            if (windowStart <= off && off < windowEnd)
            {
                const double offset = std::trunc ((off - windowStart) / qps);
                if (offset >= 0 && offset < numSamples)
                    found.push_back ({ offset,
                                       juce::exactlyEqual (onOffset, offset) ? 2 : 0,
                                       juce::MidiMessage::noteOff (channel, note.pitch & 127, (juce::uint8) 0) });
            }
        }
    }
    std::stable_sort (found.begin(),
                      found.end(),
                      [] (const Found& a, const Found& b)
                      { return a.offset < b.offset || (juce::exactlyEqual (a.offset, b.offset) && a.rank < b.rank); });
    for (const auto& f : found)
        midi.addEvent (f.message, (int) f.offset);
}

// A play head whose answers the test sets.
class FakePlayHead : public juce::AudioPlayHead
{
public:
    std::optional<double> bpm;
    bool playing = false;
    std::optional<double> seconds;
    bool hasPosition = true;
    std::optional<juce::AudioPlayHead::TimeSignature> timeSignature;

    juce::Optional<PositionInfo> getPosition() const override
    {
        if (!hasPosition)
            return {};

        PositionInfo info;
        if (bpm)
            info.setBpm (*bpm);
        info.setIsPlaying (playing);
        if (seconds)
            info.setTimeInSeconds (*seconds);
        if (timeSignature)
            info.setTimeSignature (*timeSignature);
        return info;
    }
};

} // namespace brevora::test
