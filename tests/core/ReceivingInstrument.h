#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace brevora::test
{
// Follows the output as a receiving instrument would: a note-on of velocity
// above 0 starts a note, a note-off or a note-on of velocity 0 ends one.
struct ReceivingInstrument
{
    std::array<int, 16 * 128> sounding {};
    int noteOns = 0;
    int noteOffs = 0;
    int orphanNoteOffs = 0;

    void receive (const juce::MidiBuffer& midi)
    {
        for (const auto metadata : midi)
        {
            const auto* d = metadata.data;
            const auto key = (size_t) ((d[0] & 0x0f) * 128 + (d[1] & 0x7f));
            const auto type = d[0] & 0xf0;

            if (type == 0x90 && d[2] > 0)
            {
                ++sounding[key];
                ++noteOns;
            }
            else if (type == 0x80 || type == 0x90)
            {
                ++noteOffs;
                if (sounding[key] > 0)
                    --sounding[key];
                else
                    ++orphanNoteOffs;
            }
        }
    }

    int totalSounding() const
    {
        int total = 0;
        for (auto n : sounding)
            total += n;
        return total;
    }
};
} // namespace brevora::test
