#pragma once

#include "engine/ClipView.h"
#include "engine/PlaybackSnapshot.h"

#include <unordered_map>

namespace brevora
{
// Makes playback snapshots of the editor's clips (plain views with their
// stable ids), on the thread that owns the clips. Keeps each clip's shared
// copy and its ordered events from one build to the next and makes them anew
// only for clips whose track, position, length, notes or controller events
// differ, so that an edit of one clip neither copies nor sorts the others.
class PlaybackSnapshotBuilder
{
public:
    // A snapshot of `clips`, reusing what `previous` (the snapshot published
    // last, or null) shares with them.
    std::unique_ptr<PlaybackSnapshot> build (const std::vector<ClipView>& clips, const PlaybackSnapshot* previous);

    // Forgets every kept clip; the next build copies all clips.
    void clear() { kept.clear(); }

private:
    std::unordered_map<uint64_t, SharedClip> kept; // by clipId
};
} // namespace brevora
