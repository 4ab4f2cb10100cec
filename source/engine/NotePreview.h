#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace brevora
{
class SoundingNotes;

// Lets the user hear what they draw: the message thread asks for a pitch on a
// channel, for a time or while a key is held, and the audio thread plays it
// on the plug-in's MIDI output. Requests travel through a fixed-size
// lock-free queue; the audio thread neither locks nor allocates. A preview
// always ends with its note-off, also when the editor that asked has gone.
class NotePreview
{
public:
    static constexpr double DefaultSeconds = 0.25;
    static constexpr int MaxSounding = 32;

    // Message thread. A start is dropped (false) when the queue is nearly
    // full: the last StopReserve places are kept for stops, so that a held
    // key is always let go. A stop that still finds no place ends every
    // preview at the next block rather than being lost.
    bool start (int channel, int pitch, int velocity, double seconds = DefaultSeconds) noexcept; // seconds <= 0: until stop
    bool stop (int channel, int pitch) noexcept;
    bool stopAll() noexcept;

    // Audio thread: called before a preview's note-on on a channel, so that
    // the channel can be told its track's instrument first.
    using BeforeNoteOn = void (*) (void* context, juce::MidiBuffer& midi, int channel);

    // Audio thread, around playback's routing of a block: the requests
    // first (at the block's start), the previews' ends after (playback may
    // have taken a key over meanwhile).
    void takeRequests (juce::MidiBuffer& midi,
                       double sampleRate,
                       SoundingNotes& sounding,
                       BeforeNoteOn beforeNoteOn = nullptr,
                       void* context = nullptr) noexcept;
    void advance (juce::MidiBuffer& midi, int numSamples, SoundingNotes& sounding) noexcept;

    int soundingCount() const noexcept { return numSounding; } // audio thread

private:
    enum class Kind : uint8_t
    {
        start,
        stop,
        stopAll
    };

    struct Request
    {
        Kind kind;
        uint8_t channel, pitch, velocity;
        float seconds;
    };

    struct Sounding
    {
        uint8_t channel, pitch;
        int64_t samplesLeft; // -1 while held
    };

    static constexpr int QueueSize = 256;
    static constexpr int StopReserve = 64;
    juce::AbstractFifo fifo { QueueSize };
    std::array<Request, QueueSize> requests {};
    std::atomic<bool> stopAllPending { false };

    // Audio thread only.
    std::array<Sounding, MaxSounding> sounding {};
    int numSounding = 0;

    bool push (const Request& r, int placesToLeave) noexcept;
    void end (int index, juce::MidiBuffer& midi, int sampleOffset, SoundingNotes& table) noexcept;
};
} // namespace brevora
