/*
 * Keeps a count per channel and pitch and turns what is left of it into note-offs. noteOn and
 * noteOff only keep the books and write no MIDI; the release methods write the messages. A slot's
 * count, the total and the occupancy bit must change together, since forEachSounding finds slots
 * by their bits alone. Previews have bits of their own and enter neither counts nor total.
 */
#include "engine/SoundingNotes.h"

#include "engine/PlaybackSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora
{
void SoundingNotes::noteOn (int channel, int pitch, double offQ) noexcept
{
    const auto index = slotIndexOf (channel, pitch);
    auto& slot = slots[index];
    ++slot.count;
    // Overlapping notes on one key share this time, so the last one started decides what
    // releaseMissing looks for.
    slot.offQ = offQ;
    ++totalSounding;
    occupied[index / 64] |= uint64_t { 1 } << (index % 64);
}

void SoundingNotes::noteOff (int channel, int pitch) noexcept
{
    const auto index = slotIndexOf (channel, pitch);
    auto& slot = slots[index];
    // A note-off for a key already released changes nothing, so the total cannot fall below zero.
    if (slot.count > 0)
    {
        --slot.count;
        --totalSounding;
        if (slot.count == 0)
            occupied[index / 64] &= ~(uint64_t { 1 } << (index % 64));
    }
}

void SoundingNotes::release (size_t slotIndex, juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    auto& slot = slots[slotIndex];
    const uint8_t message[] = { (uint8_t) (0x80 | (slotIndex / 128)), (uint8_t) (slotIndex % 128), 0 };

    for (; slot.count > 0; --slot.count, --totalSounding)
        midi.addEvent (message, 3, sampleOffset);
    occupied[slotIndex / 64] &= ~(uint64_t { 1 } << (slotIndex % 64));
}

void SoundingNotes::endPreview (int channel, int pitch, juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    if (!isPreviewing (channel, pitch))
        return;
    const auto i = slotIndexOf (channel, pitch);
    previewing[i / 64] &= ~(uint64_t { 1 } << (i % 64));
    const uint8_t message[] = { (uint8_t) (0x80 | ((channel - 1) & 15)), (uint8_t) (pitch & 127), 0 };
    midi.addEvent (message, 3, sampleOffset);
}

void SoundingNotes::releaseAll (juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    // release clears the slot's bit in mid-walk, which is fine because the walk runs over a copy
    // of each word.
    forEachSounding ([&] (size_t i) { release (i, midi, sampleOffset); });
}

void SoundingNotes::releaseMissing (const PlaybackSnapshot* snapshot, juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    forEachSounding (
        [&] (size_t i)
        {
            // Slot 130, for example, is channel 2, pitch 2.
            const auto channel = (int) (i / 128) + 1;
            const auto pitch = (int) (i % 128);
            if (snapshot == nullptr || !snapshot->hasNoteOffAt (channel, pitch, slots[i].offQ))
                release (i, midi, sampleOffset);
        });
}
} // namespace brevora
