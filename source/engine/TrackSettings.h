#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ClipView.h"
#include "engine/Instruments.h"

#include <array>
#include <cstdint>
#include <vector>

namespace brevora
{
// What a track header sets: its instrument, whether it is muted or soloed,
// and whether it is armed to record the MIDI input. Arming is a setting of
// the moment, not an edit: undo and redo leave it as it is.
struct TrackSettings
{
    int instrument = Instruments::Piano;
    bool muted = false;
    bool soloed = false;
    bool armed = false;

    bool isDefault() const noexcept { return instrument == Instruments::Piano && !muted && !soloed && !armed; }
    friend bool operator== (const TrackSettings&, const TrackSettings&) = default;
};

// The settings of tracks 1..16, by track number - 1 (which is also the channel's).
using TrackSettingsList = std::array<TrackSettings, MaxTracks>;

// Whether a clip plays: never when it or its track is muted; while any track
// is soloed, only on a soloed track. A clip's track is the one of its channel,
// so that a clip restored on track 0 follows track 1.
inline bool isAudible (const TrackSettingsList& tracks, int track, bool clipMuted) noexcept
{
    if (clipMuted)
        return false;
    bool anySolo = false;
    for (const auto& t : tracks)
        anySolo = anySolo || t.soloed;
    const auto& own = tracks[(size_t) (channelForTrack (track) - 1)];
    return !own.muted && (!anySolo || own.soloed);
}

// The armed tracks as a mask: bit n - 1 for track n.
inline uint16_t armedTracksOf (const TrackSettingsList& tracks, int numTracks) noexcept
{
    uint16_t mask = 0;
    for (int t = 0; t < numTracks && t < MaxTracks; ++t)
        if (tracks[(size_t) t].armed)
            mask |= (uint16_t) (1u << t);
    return mask;
}

// Takes the arming of `from` for the first numTracks tracks (none beyond).
inline void keepArming (TrackSettingsList& tracks, const TrackSettingsList& from, int numTracks) noexcept
{
    for (size_t t = 0; t < tracks.size(); ++t)
        tracks[t].armed = (int) t < numTracks && from[t].armed;
}

// The views with whether each plays and its track's instrument filled in.
inline std::vector<ClipView> withTrackSettings (std::vector<ClipView> views, const TrackSettingsList& tracks)
{
    for (auto& v : views)
    {
        v.audible = isAudible (tracks, v.track, v.muted);
        v.instrument = tracks[(size_t) (channelForTrack (v.track) - 1)].instrument;
    }
    return views;
}
} // namespace brevora
