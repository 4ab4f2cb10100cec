#pragma once

#include <cstdint>

namespace brevora
{
// One controller event of the arrangement at its absolute time, as the audio
// thread sends it.
struct PlaybackControl
{
    double timeQ = 0.0;        // absolute time in quarter notes
    uint32_t clipIndex = 0;    // order of the clip in the arrangement
    uint32_t controlIndex = 0; // order of the event in its clip
    uint8_t bytes[3] {};       // the complete MIDI message
    uint8_t size = 0;          // 2 for channel pressure, 3 otherwise
    uint8_t lane = 0;          // ControlEvent::lane()
    int16_t value = 0;

    uint8_t channel() const noexcept { return (uint8_t) ((bytes[0] & 0x0f) + 1); }

    // Events at one time leave in arrangement order: clips, then the clip's own order.
    uint64_t orderKey() const noexcept { return ((uint64_t) clipIndex << 32) | controlIndex; }

    static bool comesBefore (const PlaybackControl& a, const PlaybackControl& b) noexcept
    {
        if (a.timeQ < b.timeQ)
            return true;
        if (b.timeQ < a.timeQ)
            return false;
        return a.orderKey() < b.orderKey();
    }
};
} // namespace brevora
