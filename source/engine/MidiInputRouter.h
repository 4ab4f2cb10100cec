#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/BlockTimeline.h"
#include "engine/RecordQueue.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace brevora
{
// The audio thread's side of recording. It copies a block's MIDI input before
// the host's buffer is cleared, then, once the block's timeline is known,
// hands each event with its song position to the record queue and plays it
// through on the armed track's channel. Never allocates, locks or waits.
class MidiInputRouter
{
public:
    // Input events of one block beyond this are dropped (and counted).
    static constexpr int MaxBlockEvents = 4096;

    // Any thread: the armed tracks (bit n - 1 for track n); none passes
    // nothing through and records nothing.
    void setArmedTracks (uint16_t mask) noexcept { armedTracks.store (mask, std::memory_order_relaxed); }
    uint16_t getArmedTracks() const noexcept { return armedTracks.load (std::memory_order_relaxed); }
    // Any thread: whether note-ons while stopped go to step input.
    void setStepInput (bool wanted) noexcept { stepInput.store (wanted, std::memory_order_relaxed); }

    RecordQueue& getQueue() noexcept { return queue; }
    const RecordQueue& getQueue() const noexcept { return queue; }

    // The armed track an event on this channel (1..16) goes to: its own
    // when armed, otherwise the lowest armed one; 0 with none armed.
    static int trackFor (int channel, uint16_t armed) noexcept;

    // Audio thread, before the host's buffer is cleared: the events that
    // matter (notes, controllers, pitch bend, pressure).
    void capture (const juce::MidiBuffer& input) noexcept;

    // Audio thread, after the block's playback: queues what was captured at
    // its place on the timeline and plays it through into `midi` (merged in
    // sample order). `tellInstrument` is called before a note goes through on
    // a channel, with the channel.
    using InstrumentHook = void (*) (void* context, juce::MidiBuffer& midi, int channel);
    void process (juce::MidiBuffer& midi,
                  const BlockTimeline& timeline,
                  int numSamples,
                  double sampleRate,
                  InstrumentHook tellInstrument,
                  void* context) noexcept;

private:
    struct Captured
    {
        int sample = 0;
        uint8_t size = 0;
        std::array<uint8_t, 3> bytes {};
        bool recorded = false; // part of a take (not only played through)
    };

    RecordQueue queue;
    std::atomic<uint16_t> armedTracks { 0 };
    std::atomic<bool> stepInput { false };

    std::array<Captured, MaxBlockEvents> captured {};
    int numCaptured = 0;

    // The output channel (1..16) of each held input note, 0 for none, so that
    // its note-off goes where its note-on went whatever the arming is now.
    std::array<std::array<uint8_t, 128>, MidiChannels> heldThrough {};
    int numHeldThrough = 0;

    // What each input channel has moved away from rest (a bit for each pedal,
    // the pitch wheel and pressure) on the channel it plays through to: put
    // back to rest there once its events go elsewhere.
    struct Unrest
    {
        uint8_t channel = 0; // 1..16, 0 for none
        uint8_t moved = 0;
    };
    std::array<Unrest, MidiChannels> unrest {};

    bool takeOpen = false;
    uint16_t takeArmed = 0; // the tracks armed in the take's last rolling block
    double lastEndQ = 0.0;  // where the last rolling block ended
    int64_t clock = 0;      // samples processed, for step input's chords

    // The block's pass-through, merged into the output afterwards, and how
    // many more the output has room for.
    std::array<Captured, MaxBlockEvents> through {};
    int numThrough = 0;
    int throughRoom = 0;

    // What the block hands to the queue, in one go at its end.
    std::array<RecordedInput, MaxBlockEvents + 2 * BlockTimeline::MaxSegments + 2 + MaxTracks> outgoing {};
    int numOutgoing = 0;
    juce::MidiBuffer scratch;

    void passThrough (const Captured& event, uint16_t armed, InstrumentHook tellInstrument, void* context, juce::MidiBuffer& midi) noexcept;
    // The next item of the block, or null (counted lost) when they are all used.
    RecordedInput* claim() noexcept
    {
        if (numOutgoing < (int) outgoing.size())
            return &outgoing[(size_t) numOutgoing++];
        queue.countLost();
        return nullptr;
    }
    void releaseHeldThrough (int sample) noexcept;
    // Notes what a controller, the wheel or pressure played through to `channel` moved.
    void noteUnrest (const Captured& event, int channel) noexcept;
    // Puts back to rest each channel that an input channel moved and no longer plays through to.
    void restLeftChannels (uint16_t armed) noexcept;
    void mergeThrough (juce::MidiBuffer& midi) noexcept;
    void pushMarker (RecordedInput::Kind kind, double positionQ, int track = 0) noexcept;

public:
    MidiInputRouter();
};
} // namespace brevora
