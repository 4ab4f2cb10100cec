#pragma once

#include "engine/Arrangement.h"

#include <optional>
#include <vector>

namespace brevora
{
// What the tools keep to in an arrangement, apart from drawing it: clips on
// one track never overlap, clips stay within the tracks and the timeline, and
// the arrangement holds no more than it keeps.
namespace ArrangementRules
{
    // Where a clip lies, by id.
    struct Placement
    {
        uint64_t id = 0;
        int track = 1, startQ = 0, lengthQ = 1;
        friend bool operator== (const Placement&, const Placement&) = default;
    };

    // Whether [startQ, startQ + lengthQ) on the track overlaps a clip other
    // than `ignore` (0: none). Spans are half-open: clips that only touch do
    // not overlap.
    bool overlaps (const Arrangement& a, int track, int startQ, int lengthQ, uint64_t ignore = 0) noexcept;

    // The quarter where the last clip ends (0 for none). 64-bit: a restored
    // state may hold values near the int limits.
    int64_t lastClipEndQ (const Arrangement& a) noexcept;

    // The timeline's length: 8 bars past the last clip's end, from 33 bars up
    // to 999, in the song's bars; and the whole quarters those bars hold.
    int timelineBars (const Arrangement& a) noexcept;
    inline int timelineQuarters (const Arrangement& a) noexcept { return a.settings.timing.timelineQuartersFor (timelineBars (a)); }

    // Whether this many more clips with this many notes and controller events
    // in all stay within what an arrangement keeps.
    bool hasRoomFor (const Arrangement& a, size_t notesOfNewClips, size_t newClips = 1, size_t controlsOfNewClips = 0) noexcept;

    enum class Placing
    {
        fits,
        noPlace, // a clip would overlap another or leave the tracks or the timeline
        noRoom   // the arrangement would hold more than it keeps
    };

    // Whether the clips can all be added as they are (a paste, a duplicate).
    // At the limit of what an arrangement keeps, that is the answer wherever
    // they would go.
    Placing canAdd (const Arrangement& a, const std::vector<ClipRecord>& added) noexcept;

    // The group shifted by whole tracks and quarters, or nothing when any
    // clip would leave the tracks or the timeline (of `timelineQuarters`), or
    // overlap a clip outside the group.
    std::optional<std::vector<Placement>>
    shiftGroup (const Arrangement& a, const std::vector<Placement>& group, int dTrack, int dQ, int timelineQuarters);

    // The clips with these ids, in arrangement order.
    std::vector<const SongClip*> clipsWithIds (const Arrangement& a, const std::vector<uint64_t>& ids);

    // Copies of the clips right after the group's end, on their own tracks.
    std::vector<ClipRecord> duplicatesOf (const std::vector<const SongClip*>& group);
} // namespace ArrangementRules
} // namespace brevora
