#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ControlEvent.h"

#include <array>
#include <cstdint>

namespace juce
{
class MidiBuffer;
}

namespace brevora
{
class ChaseTable;

// What playback last told each channel's controllers, so that a jump can put
// every lane where the song has it and a stop can put the lanes with a rest
// value back there. Fixed size; used by the audio thread only.
class ControllerChase
{
public:
    static constexpr uint16_t AllChannels = 0xffff;

    // Playback sent `value` on a lane of a channel (1..16).
    void sent (int channel, int lane, int value) noexcept
    {
        const auto c = (size_t) ((channel - 1) & 15);
        lastSent[c][(size_t) lane] = (int16_t) value;
        if (const auto bit = restBitOf (lane); bit != 0)
            notAtRest[c] = (uint8_t) (ControlEvent::restValueOf (lane) == value ? notAtRest[c] & ~bit : notAtRest[c] | bit);
    }

    // The value last sent on a lane, or NeverSent.
    int lastSentOf (int channel, int lane) const noexcept { return lastSent[(size_t) ((channel - 1) & 15)][(size_t) lane]; }
    static constexpr int16_t NeverSent = INT16_MIN;

    // At a jump to positionQ, on the channels of `channels` (bit c for channel
    // c + 1): every lane of the table gets its last value before positionQ
    // (those at positionQ are the window's: the router sends them at its first
    // sample). A lane with a rest value and no earlier event goes back to rest
    // when it was sent something else. Writes only while `midi` keeps room for
    // the note-offs of `sounding` notes (see MidiOutputBuffer).
    void chase (const ChaseTable* table,
                double positionQ,
                juce::MidiBuffer& midi,
                int sample,
                int sounding,
                uint16_t channels = AllChannels) noexcept;

    // At a stop: pitch bend to the centre, the sustain pedal up and channel
    // pressure off on every channel that was sent something else.
    void rest (juce::MidiBuffer& midi, int sample) noexcept;

    bool anyNotAtRest() const noexcept
    {
        for (const auto bits : notAtRest)
            if (bits != 0)
                return true;
        return false;
    }

private:
    static constexpr uint8_t PitchBendBit = 1, SustainBit = 2, PressureBit = 4;
    static constexpr uint8_t restBitOf (int lane) noexcept
    {
        return lane == ControlEvent::PitchBendLane       ? PitchBendBit
               : lane == ControlEvent::SustainController ? SustainBit
               : lane == ControlEvent::PressureLane      ? PressureBit
                                                         : 0;
    }
    // Sends at `sample`, appending while nothing in the buffer lies later.
    void send (juce::MidiBuffer& midi, int sample, bool append, int channel, int lane, int value) noexcept;

    static constexpr std::array<int16_t, ControlEvent::NumLanes> neverSentRow()
    {
        std::array<int16_t, ControlEvent::NumLanes> row {};
        row.fill (NeverSent);
        return row;
    }
    static constexpr std::array<std::array<int16_t, ControlEvent::NumLanes>, MidiChannels> neverSentTable()
    {
        std::array<std::array<int16_t, ControlEvent::NumLanes>, MidiChannels> table {};
        table.fill (neverSentRow());
        return table;
    }

    std::array<std::array<int16_t, ControlEvent::NumLanes>, MidiChannels> lastSent = neverSentTable();
    std::array<uint8_t, MidiChannels> notAtRest {}; // rest bits of the lanes last sent a non-rest value
};
} // namespace brevora
