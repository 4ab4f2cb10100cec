#pragma once

#include <cstdint>

namespace brevora
{
// One note of a clip. Times are ticks (TicksPerQuarter a quarter) from the clip's start.
// Values are stored as given; each reader applies its own limits.
struct MidiNote
{
    int32_t pitch = 60;
    int32_t startTick = 0;
    int32_t lengthTicks = 0;
    int32_t velocity = 100;

    friend bool operator== (const MidiNote&, const MidiNote&) = default;
};
} // namespace brevora
