#pragma once

#include "engine/LoopRange.h"
#include "engine/TrackSettings.h"

namespace brevora
{
// What the state keeps beside the clips: each track's instrument, mute and
// solo, and the loop. All default for a song that never set them.
struct SongSettings
{
    TrackSettingsList tracks {};
    LoopRange loop {};

    bool isDefault() const noexcept { return *this == SongSettings {}; }
    friend bool operator== (const SongSettings&, const SongSettings&) = default;
};
} // namespace brevora
