#include "engine/SongStep.h"

#include <algorithm>
#include <unordered_map>

namespace brevora
{
size_t SongStep::heldNotes() const noexcept
{
    size_t n = 0;
    for (const auto& c : clips)
        for (const auto* side : { c.before.get(), c.after.get() })
            if (side != nullptr)
                n += side->record.notes.size();
    return n;
}

Arrangement SongStep::applySide (const Arrangement& base, bool forward) const
{
    Arrangement result;
    result.numTracks = forward ? tracksAfter : tracksBefore;
    result.settings = base.settings;
    result.settings.tracks = forward ? settingsAfter : settingsBefore;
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
        touched.erase (it);
    }

    std::vector<const ClipChange*> inserted;
    for (const auto& [id, change] : touched)
        if ((forward ? change->after : change->before) != nullptr)
            inserted.push_back (change);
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
