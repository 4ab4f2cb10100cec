/*
 * Decides where clips may lie and how many an arrangement may hold, without changing it. overlaps,
 * canAdd and shiftGroup share one test of half-open spans, and hasRoomFor counts against the fixed
 * limits. duplicatesOf only computes positions, so its result still has to pass canAdd before it
 * is added.
 */
#include "engine/ArrangementRules.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

namespace brevora::ArrangementRules
{
namespace
{
    // Spans 0 to 4 and 4 to 8 do not meet, since 4 < 4 fails; 0 to 5 and 4 to 8 do.
    bool spansMeet (int64_t aStart, int64_t aEnd, int64_t bStart, int64_t bEnd) noexcept { return aStart < bEnd && bStart < aEnd; }
} // namespace

bool overlaps (const Arrangement& a, int track, int startQ, int lengthQ, uint64_t ignore) noexcept
{
    // 64-bit ends: restored states may hold values near the int limits.
    const auto end = (int64_t) startQ + lengthQ;
    for (const auto& clip : a.clips)
    {
        const auto& r = clip->record;
        if (clip->id == ignore || r.track != track)
            continue;
        if (spansMeet (r.startQ, (int64_t) r.startQ + r.lengthQ, startQ, end))
            return true;
    }
    return false;
}

int64_t lastClipEndQ (const Arrangement& a) noexcept
{
    // Starting from 0 gives an empty arrangement the end 0.
    int64_t lastEnd = 0;
    for (const auto& clip : a.clips)
        lastEnd = std::max (lastEnd, (int64_t) clip->record.startQ + clip->record.lengthQ);
    return lastEnd;
}

int timelineBars (const Arrangement& a) noexcept
{
    // Cut to INT_MAX before the cast, since a larger 64-bit end would not keep its value in an
    // int.
    return a.settings.timing.timelineBarsFor ((int) std::min<int64_t> (lastClipEndQ (a), INT_MAX));
}

bool hasRoomFor (const Arrangement& a, size_t notesOfNewClips, size_t newClips, size_t controlsOfNewClips) noexcept
{
    if (a.clips.size() + newClips > (size_t) MaxArrangementClips || a.noteCount() + notesOfNewClips > (size_t) MaxArrangementNotes)
        return false;
    // Counted only when some come: a clip without them never takes their room.
    return controlsOfNewClips == 0 || a.controlCount() + controlsOfNewClips <= (size_t) MaxArrangementControls;
}

Placing canAdd (const Arrangement& a, const std::vector<ClipRecord>& added) noexcept
{
    size_t notes = 0, controls = 0;
    for (const auto& c : added)
    {
        notes += c.notes.size();
        controls += c.controls.size();
    }
    // Room is checked before places, so a full arrangement answers noRoom even when a clip would
    // also overlap.
    if (!hasRoomFor (a, notes, added.size(), controls))
        return Placing::noRoom;

    for (size_t i = 0; i < added.size(); ++i)
    {
        const auto& c = added[i];
        if (c.track < 1 || c.track > a.numTracks || c.startQ < 0 || c.lengthQ < 1 ||
            (int64_t) c.startQ + c.lengthQ > a.settings.timing.maxTimelineQuarters() || overlaps (a, c.track, c.startQ, c.lengthQ))
            return Placing::noPlace;
        // The new clips are not in the arrangement yet, so overlaps cannot see them. Comparing
        // each with those before it covers every pair once.
        for (size_t j = 0; j < i; ++j)
            if (added[j].track == c.track &&
                spansMeet (added[j].startQ, (int64_t) added[j].startQ + added[j].lengthQ, c.startQ, (int64_t) c.startQ + c.lengthQ))
                return Placing::noPlace;
    }
    return Placing::fits;
}

std::optional<std::vector<Placement>>
shiftGroup (const Arrangement& a, const std::vector<Placement>& group, int dTrack, int dQ, int timelineQuarters)
{
    std::vector<Placement> target;
    target.reserve (group.size());
    for (const auto& p : group)
    {
        // All clips move by the same amounts, so they keep their distances and need no check
        // against one another.
        const Placement t { p.id, p.track + dTrack, p.startQ + dQ, p.lengthQ };
        if (t.track < 1 || t.track > a.numTracks || t.startQ < 0 || (int64_t) t.startQ + t.lengthQ > timelineQuarters)
            return std::nullopt;
        target.push_back (t);
    }

    std::unordered_set<uint64_t> inGroup;
    for (const auto& p : group)
        inGroup.insert (p.id);
    for (const auto& other : a.clips)
    {
        // A clip may land where a member of the group lies now: moving 0 to 4 by 2 quarters gives
        // 2 to 6, which meets only its own old place.
        if (inGroup.count (other->id) > 0)
            continue;
        const auto& r = other->record;
        for (const auto& t : target)
            if (r.track == t.track && spansMeet (r.startQ, (int64_t) r.startQ + r.lengthQ, t.startQ, (int64_t) t.startQ + t.lengthQ))
                return std::nullopt;
    }
    return target;
}

std::vector<const SongClip*> clipsWithIds (const Arrangement& a, const std::vector<uint64_t>& ids)
{
    const std::unordered_set<uint64_t> wanted (ids.begin(), ids.end());
    std::vector<const SongClip*> result;
    for (const auto& clip : a.clips)
        if (wanted.count (clip->id) > 0)
            result.push_back (clip.get());
    return result;
}

std::vector<ClipRecord> duplicatesOf (const std::vector<const SongClip*>& group)
{
    // An empty group leaves these unused and returns no copies.
    int firstQ = INT_MAX, endQ = 0;
    for (const auto* clip : group)
    {
        firstQ = std::min (firstQ, clip->record.startQ);
        endQ = std::max (endQ, clip->record.startQ + clip->record.lengthQ);
    }
    std::vector<ClipRecord> copies;
    for (const auto* clip : group)
    {
        auto copy = clip->record;
        // Shifts by the span of the whole group, so gaps stay as they are. Clips at 4 to 8 and 10
        // to 12 shift by 12 - 4 = 8, to 12 to 16 and 18 to 20.
        copy.startQ += endQ - firstQ;
        // A copy starts without the original's own mute.
        copy.muted = false;
        copies.push_back (std::move (copy));
    }
    return copies;
}
} // namespace brevora::ArrangementRules
