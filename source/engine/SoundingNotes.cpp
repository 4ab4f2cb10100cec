#include "engine/SoundingNotes.h"

#include "engine/PlaybackSnapshot.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora
{
void SoundingNotes::noteOn (int channel, int pitch, double offQ) noexcept
{
    auto& slot = slots[slotIndexOf (channel, pitch)];
    ++slot.count;
    slot.offQ = offQ;
    ++totalSounding;
}

void SoundingNotes::noteOff (int channel, int pitch) noexcept
{
    auto& slot = slots[slotIndexOf (channel, pitch)];
    if (slot.count > 0)
    {
        --slot.count;
        --totalSounding;
    }
}

void SoundingNotes::release (size_t slotIndex, juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    auto& slot = slots[slotIndex];
    const uint8_t message[] = { (uint8_t) (0x80 | (slotIndex / 128)), (uint8_t) (slotIndex % 128), 0 };

    for (; slot.count > 0; --slot.count, --totalSounding)
        midi.addEvent (message, 3, sampleOffset);
}

void SoundingNotes::releaseAll (juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    for (size_t i = 0; i < slots.size() && totalSounding > 0; ++i)
        release (i, midi, sampleOffset);
}

void SoundingNotes::releaseMissing (const PlaybackSnapshot* snapshot, juce::MidiBuffer& midi, int sampleOffset) noexcept
{
    for (size_t i = 0; i < slots.size() && totalSounding > 0; ++i)
    {
        const auto& slot = slots[i];
        if (slot.count == 0)
            continue;

        const auto channel = (int) (i / 128) + 1;
        const auto pitch = (int) (i % 128);
        if (snapshot == nullptr || !snapshot->hasNoteOffAt (channel, pitch, slot.offQ))
            release (i, midi, sampleOffset);
    }
}
} // namespace brevora
