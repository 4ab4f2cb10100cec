/*
 * Keeps copied clips as offsets from their group's top track and first quarter, and turns them
 * back into records at a new place.
 */
#include "arrangement/ClipClipboard.h"

#include <algorithm>
#include <climits>

namespace brevora
{
void ClipClipboard::take (const std::vector<ClipRecord>& clips)
{
    if (clips.empty())
        return;
    int firstQ = INT_MAX, top = INT_MAX;
    for (const auto& clip : clips)
    {
        firstQ = std::min (firstQ, clip.startQ);
        top = std::min (top, clip.track);
    }
    copied.clear();
    // Clips on tracks 2 and 4 at quarters 8 and 12 become offsets (0, 0) and (2, 4); placedAt (1,
    // 20) then gives tracks 1 and 3 at quarters 20 and 24.
    for (const auto& clip : clips)
        copied.push_back ({ clip.track - top, clip.startQ - firstQ, clip.lengthQ, clip.notes, clip.controls });
    topTrack = top;
}

std::vector<ClipRecord> ClipClipboard::placedAt (int top, int atQ) const
{
    std::vector<ClipRecord> placed;
    placed.reserve (copied.size());
    for (const auto& c : copied)
        placed.push_back ({ top + c.trackOffset, atQ + c.startOffset, c.lengthQ, c.notes, false, c.controls });
    return placed;
}
} // namespace brevora
