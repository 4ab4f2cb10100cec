#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

namespace brevora
{
// Appends an event of up to 3 bytes in MidiBuffer's own layout. Same result
// as addEvent when no event of the buffer lies later, without addEvent's
// search from the buffer's start for every event.
inline void appendMidiEvent (juce::MidiBuffer& midi, const uint8_t* bytes, int numBytes, int sample) noexcept
{
    const auto size = midi.data.size();
    midi.data.insertMultiple (size, 0, (int) (sizeof (int32_t) + sizeof (uint16_t)) + numBytes);
    auto* d = midi.data.begin() + size;
    juce::writeUnaligned<int32_t> (d, sample);
    juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) numBytes);
    std::memcpy (d + sizeof (int32_t) + sizeof (uint16_t), bytes, (size_t) numBytes);
}
} // namespace brevora
