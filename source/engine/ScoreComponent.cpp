#include "engine/ScoreComponent.h"

namespace brevora
{
ScoreComponent::ScoreComponent (int trackNumber, int startQuarter, int lengthQuarters)
    : track (trackNumber), startQ (startQuarter), lengthQ (lengthQuarters)
{
}

bool clipOverlaps (const ClipList& clips, int track, int startQ, int lengthQ, const ScoreComponent* ignore) noexcept
{
    // 64-bit ends: restored states may hold values near the int limits.
    const auto end = (int64_t) startQ + lengthQ;

    for (const auto& clip : clips)
    {
        if (clip == nullptr || clip.get() == ignore || clip->track != track)
            continue;

        const auto clipEnd = (int64_t) clip->startQ + clip->lengthQ;
        if (clip->startQ < end && startQ < clipEnd)
            return true;
    }
    return false;
}
} // namespace brevora
