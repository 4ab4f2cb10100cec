#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace brevora
{
// Where the audio thread writes a block's MIDI without the buffer ever
// growing there. The host's buffer may hold too little (JUCE's VST3 wrapper
// reserves 2 KiB; a start with 16 instruments and large chords writes more),
// so a block is written into storage reserved here beforehand, and that
// storage is swapped into the host's buffer. A host that hands the same
// buffer every block (every JUCE wrapper does) keeps the reserved storage from
// then on, and later blocks are written straight into it.
class MidiOutputBuffer
{
public:
    // What one block may carry. The router leaves out note-ons rather than
    // go past it, keeping room for the note-offs of everything sounding.
    static constexpr int MaxBlockBytes = 64 * 1024;
    // A 3-byte event as MidiBuffer stores it: sample, size, bytes.
    static constexpr int EventBytes = (int) (sizeof (juce::int32) + sizeof (juce::uint16) + 3);
    // Kept for what is not a note: instrument selections at jumps, previews.
    static constexpr int OtherTrafficBytes = 8 * 1024;

    // Whether a note-on may go into a block that already holds `midi` while
    // `sounding` notes sound: afterwards their note-offs and its own still fit.
    static bool hasRoomForNoteOn (const juce::MidiBuffer& midi, int sounding) noexcept
    {
        return (juce::int64) midi.data.size() + (juce::int64) EventBytes * (sounding + 2) + OtherTrafficBytes <= MaxBlockBytes;
    }

    MidiOutputBuffer();

    // Message thread, while no block runs (construction, prepareToPlay):
    // gives every spare that has handed its storage away reserved storage again.
    void reserve();

    // Audio thread. The buffer to write the block into (empty), given the
    // host's (cleared); then finish() puts what was written into the host's.
    juce::MidiBuffer& begin (juce::MidiBuffer& host) noexcept;
    void finish (juce::MidiBuffer& host, juce::MidiBuffer& written) noexcept;

private:
    bool isReserved (const juce::MidiBuffer& b) const noexcept;

    std::array<juce::MidiBuffer, 2> spares;
    std::array<const juce::uint8*, 4> reservedStorage {}; // every storage made here, by address
};
} // namespace brevora
