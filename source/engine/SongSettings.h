#pragma once

#include "engine/LoopRange.h"
#include "engine/SongTiming.h"
#include "engine/TrackSettings.h"

namespace brevora
{
// What the state keeps beside the clips: each track's instrument, mute and
// solo, the loop, and the meter and tempo. All default for a song that never set them.
struct SongSettings
{
    TrackSettingsList tracks {};
    LoopRange loop {};
    SongTiming timing {};

    bool isDefault() const noexcept { return *this == SongSettings {}; }
    friend bool operator== (const SongSettings&, const SongSettings&) = default;
};
} // namespace brevora
