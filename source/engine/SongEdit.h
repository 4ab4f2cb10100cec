#pragma once

#include "engine/ClipRecord.h"
#include "engine/SongTiming.h"
#include "engine/TrackSettings.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace brevora
{
// What one undoable step asks of the song: clips to put (a changed clip keeps
// its place, a new id goes after the others, in order) or to remove, and the
// track count, track settings, meter and tempo when they change. Made against one version of the
// song: when the song has moved on meanwhile (a state from the host), the
// edit is refused rather than applied to what its maker never saw.
struct SongEdit
{
    juce::String name;
    uint64_t baseVersion = 0;
    std::vector<std::pair<uint64_t, std::optional<ClipRecord>>> clips;
    std::optional<int> numTracks;
    std::optional<TrackSettingsList> trackSettings;
    std::optional<SongTiming> timing;
    // Non-zero for an edit that goes on with the step before it (a take being
    // recorded): when the newest step carries the same key and nothing has
    // happened to the song since, the edit joins it instead of making a step
    // of its own.
    uint64_t amendKey = 0;

    SongEdit& put (uint64_t id, ClipRecord clip)
    {
        clips.emplace_back (id, std::move (clip));
        return *this;
    }
    SongEdit& remove (uint64_t id)
    {
        clips.emplace_back (id, std::nullopt);
        return *this;
    }
};
} // namespace brevora
