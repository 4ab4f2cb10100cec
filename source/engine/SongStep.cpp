/*
 * Measures undo steps, joins two into one, and applies either side of a step to an arrangement.
 * applySide builds a new arrangement and shares the clips by pointer, so base stays as it was.
 * followedBy does not test whether the steps fit together, so canBeFollowedBy must hold before it
 * is called.
 */
#include "engine/SongStep.h"

#include <algorithm>
#include <unordered_map>

namespace brevora
{
// A clip of 100 notes changed to 110, with no controller events, counts 210, since the step keeps
// both versions alive.
size_t SongStep::heldEvents() const noexcept
{
    size_t n = 0;
    for (const auto& c : clips)
        for (const auto* side : { c.before.get(), c.after.get() })
            if (side != nullptr)
                n += side->record.notes.size() + side->record.controls.size();
    return n;
}

bool SongStep::canBeFollowedBy (const SongStep& next) const noexcept
{
    const auto removes = [] (const SongStep& s) {
        return std::any_of (s.clips.begin(), s.clips.end(), [] (const ClipChange& c) { return c.before != nullptr && c.after == nullptr; });
    };
    return tracksAfter == next.tracksBefore && !removes (*this) && !removes (next);
}

SongStep SongStep::followedBy (const SongStep& next) const
{
    SongStep joined = *this;
    joined.tracksAfter = next.tracksAfter;
    joined.settingsAfter = next.settingsAfter;
    joined.timingAfter = next.timingAfter;

    // Without removals no clip changes its place: a clip this step touched
    // keeps its before side and takes the next one's after side; one only the
    // next step touched lies where it lay before this step.
    std::unordered_map<uint64_t, size_t> changeOfId;
    for (size_t i = 0; i < joined.clips.size(); ++i)
        changeOfId.emplace (joined.clips[i].id, i);
    for (const auto& c : next.clips)
    {
        if (const auto it = changeOfId.find (c.id); it != changeOfId.end())
        {
            // A clip that this step added keeps its null before side, so undoing the joined step
            // still removes it.
            joined.clips[it->second].after = c.after;
            joined.clips[it->second].afterIndex = c.afterIndex;
        }
        else
        {
            joined.clips.push_back (c);
        }
    }
    return joined;
}

Arrangement SongStep::applySide (const Arrangement& base, bool forward) const
{
    Arrangement result;
    result.numTracks = forward ? tracksAfter : tracksBefore;
    result.settings = base.settings;
    result.settings.tracks = forward ? settingsAfter : settingsBefore;
    result.settings.timing = forward ? timingAfter : timingBefore;
    keepArming (result.settings.tracks, base.settings.tracks, result.numTracks);
    result.midiFolderPath = base.midiFolderPath;
    result.hostSync = base.hostSync;

    // Each touched clip's target on this side: kept in place where it already
    // lies, inserted at its recorded place where it does not.
    std::unordered_map<uint64_t, const ClipChange*> touched;
    touched.reserve (clips.size());
    for (const auto& c : clips)
        touched[c.id] = &c;

    result.clips.reserve (base.clips.size() + clips.size());
    for (const auto& clip : base.clips)
    {
        const auto it = touched.find (clip->id);
        if (it == touched.end())
        {
            result.clips.push_back (clip);
            continue;
        }
        const auto& target = forward ? it->second->after : it->second->before;
        if (target != nullptr)
            result.clips.push_back (target);
        // What is left in touched after this walk does not lie in base, and is inserted below if
        // it exists on the wanted side.
        touched.erase (it);
    }

    std::vector<const ClipChange*> inserted;
    for (const auto& [id, change] : touched)
        if ((forward ? change->after : change->before) != nullptr)
            inserted.push_back (change);
    // The map gives no order, and each index is a place in the finished list, so the lowest must
    // go in first. With A, D in the list, B for 1 and C for 2, inserting B and then C gives A, B,
    // C, D; C first would end as A, B, D, C.
    std::sort (inserted.begin(),
               inserted.end(),
               [forward] (auto* a, auto* b) { return forward ? a->afterIndex < b->afterIndex : a->beforeIndex < b->beforeIndex; });
    for (const auto* change : inserted)
    {
        const auto index = std::min (forward ? change->afterIndex : change->beforeIndex, result.clips.size());
        result.clips.insert (result.clips.begin() + (std::ptrdiff_t) index, forward ? change->after : change->before);
    }
    return result;
}
} // namespace brevora
