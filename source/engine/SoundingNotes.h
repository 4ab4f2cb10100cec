#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace juce
{
class MidiBuffer;
}

namespace brevora
{
class PlaybackSnapshot;

// The notes the plug-in has started and not yet ended, per channel and pitch,
// so that every note-on gets exactly one note-off even when playback is
// interrupted. Fixed size; used by the audio thread only.
class SoundingNotes
{
public:
    void noteOn (int channel, int pitch, double offQ) noexcept;
    void noteOff (int channel, int pitch) noexcept;

    // Ends every sounding note with individual note-offs at the given offset.
    void releaseAll (juce::MidiBuffer& midi, int sampleOffset) noexcept;

    // Ends the sounding notes whose note-off the snapshot no longer holds at
    // the expected time (their clip was moved, shortened or deleted).
    void releaseMissing (const PlaybackSnapshot* snapshot, juce::MidiBuffer& midi, int sampleOffset) noexcept;

    int count (int channel, int pitch) const noexcept { return (int) slots[slotIndexOf (channel, pitch)].count; }
    int total() const noexcept { return totalSounding; }

    // Notes sounding as a preview of what the user draws, kept apart from
    // playback's: playback's stops and jumps leave them alone. A preview
    // starts only on a key playback does not sound; playback starting a
    // previewed key ends the preview first (takeOverPreview).
    bool isPreviewing (int channel, int pitch) const noexcept
    {
        const auto i = slotIndexOf (channel, pitch);
        return (previewing[i / 64] >> (i % 64) & 1) != 0;
    }
    void beginPreview (int channel, int pitch) noexcept
    {
        const auto i = slotIndexOf (channel, pitch);
        previewing[i / 64] |= uint64_t { 1 } << (i % 64);
    }
    // Ends a key's preview with a note-off at the given sample, if it is still
    // previewing: when the preview's time is up, and when playback is about to
    // start the key (so that the preview's end cannot cut playback's note).
    void endPreview (int channel, int pitch, juce::MidiBuffer& midi, int sampleOffset) noexcept;

private:
    struct Slot
    {
        uint32_t count = 0;
        double offQ = 0.0; // when the most recently started one is due to end
    };

    static constexpr size_t NumSlots = 16 * 128;

    static size_t slotIndexOf (int channel, int pitch) noexcept { return (size_t) (((channel - 1) & 15) * 128 + (pitch & 127)); }
    void release (size_t slotIndex, juce::MidiBuffer& midi, int sampleOffset) noexcept;

    // Calls fn (slotIndex) for every slot with a sounding note, in slot order,
    // looking only at the words of the occupancy bits that have any set: a
    // jump or a loop every block costs what sounds, not all 2048 slots.
    template <typename Fn>
    void forEachSounding (Fn&& fn) noexcept
    {
        for (size_t w = 0; w < occupied.size(); ++w)
            for (auto bits = occupied[w]; bits != 0; bits &= bits - 1)
                fn (w * 64 + (size_t) __builtin_ctzll (bits));
    }

    std::array<Slot, NumSlots> slots {};
    std::array<uint64_t, NumSlots / 64> occupied {}; // bit set while a slot's count is above 0
    std::array<uint64_t, NumSlots / 64> previewing {};
    int totalSounding = 0;
};
} // namespace brevora
