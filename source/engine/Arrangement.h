#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ClipView.h"
#include "engine/SongClip.h"
#include "engine/SongSettings.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

namespace brevora
{
// The whole song at one moment: tracks with their settings, the clips in
// order, the loop, the MIDI folder and host sync. Immutable: the song replaces
// it as a whole on every change, so any thread may hold and read one.
struct Arrangement
{
    uint64_t version = 0; // advances with every change of the song
    int numTracks = DefaultTrackCount;
    std::vector<SongClipPtr> clips;
    SongSettings settings;
    juce::String midiFolderPath; // as chosen or handed in; empty for none
    bool hostSync = false;       // playback follows the host's transport

    const SongClip* find (uint64_t id) const noexcept;
    std::optional<size_t> indexOf (uint64_t id) const noexcept;
    size_t noteCount() const noexcept;
    size_t controlCount() const noexcept;

    // Views of every clip with whether it plays and its track's instrument,
    // for playback and the files written from the song.
    std::vector<ClipView> views() const;
    // The clips as plain records, in order.
    std::vector<ClipRecord> records() const;
};
} // namespace brevora
