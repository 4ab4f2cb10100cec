/*
 * Answers questions about one arrangement by walking its clips in order: lookups by id, totals,
 * and two ways of handing the clips out. views refers to the notes and controllers where they lie,
 * while records copies them.
 */
#include "engine/Arrangement.h"

#include "engine/TrackSettings.h"

namespace brevora
{
// A linear search; the index holds for this arrangement alone, since another version may order its
// clips otherwise.
std::optional<size_t> Arrangement::indexOf (uint64_t id) const noexcept
{
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i]->id == id)
            return i;
    return std::nullopt;
}

const SongClip* Arrangement::find (uint64_t id) const noexcept
{
    const auto index = indexOf (id);
    return index ? clips[*index].get() : nullptr;
}

size_t Arrangement::noteCount() const noexcept
{
    size_t n = 0;
    for (const auto& c : clips)
        n += c->record.notes.size();
    return n;
}

size_t Arrangement::controlCount() const noexcept
{
    size_t n = 0;
    for (const auto& c : clips)
        n += c->record.controls.size();
    return n;
}

std::vector<ClipView> Arrangement::views() const
{
    std::vector<ClipView> result;
    result.reserve (clips.size());
    for (const auto& c : clips)
    {
        const auto& r = c->record;
        // The view points into the clip's record, so the clips must be kept alive for as long as
        // the views are used.
        result.push_back ({ r.track, r.startQ, r.lengthQ, &r.notes, c->id, r.muted });
        result.back().controls = &r.controls;
    }
    return withTrackSettings (std::move (result), settings.tracks);
}

std::vector<ClipRecord> Arrangement::records() const
{
    std::vector<ClipRecord> result;
    result.reserve (clips.size());
    for (const auto& c : clips)
        result.push_back (c->record);
    return result;
}
} // namespace brevora
