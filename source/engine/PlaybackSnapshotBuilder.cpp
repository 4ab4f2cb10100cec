/*
 * Turns the editor's clips into a snapshot, copying only the clips whose content has changed. For
 * each clip, build() looks up the copy kept under its id and reuses it if matches() finds it
 * equal, else makes a new one in its place. The kept map must outlive a build for this to pay, so
 * entries of removed clips are dropped at the end.
 */
#include "engine/PlaybackSnapshotBuilder.h"

#include <cstring>
#include <type_traits>

namespace brevora
{
namespace
{
    // matches() uses memcmp, which equals a comparison by value only if the type has no padding
    // bits.
    static_assert (std::has_unique_object_representations_v<MidiNote>, "notes compare as bytes");

    const std::vector<ControlEvent> noControls;

    const std::vector<ControlEvent>& controlsOf (const ClipView& clip) noexcept
    {
        return clip.controls != nullptr ? *clip.controls : noControls;
    }

    bool matches (const SnapshotClip& kept, const ClipView& clip) noexcept
    {
        // `notes` must not be null, while null `controls` count as an empty list.
        const auto& notes = *clip.notes;
        // The sizes are compared before memcmp, which keeps it within both arrays.
        return kept.track == clip.track && kept.startQ == clip.startQ && kept.lengthQ == clip.lengthQ && kept.muted == clip.muted &&
               kept.audible == clip.audible && kept.notes.size() == notes.size() &&
               (notes.empty() || std::memcmp (kept.notes.data(), notes.data(), notes.size() * sizeof (MidiNote)) == 0) &&
               kept.controls == controlsOf (clip);
    }
} // namespace

std::unique_ptr<PlaybackSnapshot> PlaybackSnapshotBuilder::build (const std::vector<ClipView>& clips, const PlaybackSnapshot* previous)
{
    std::vector<SharedClip> shared;
    shared.reserve (clips.size());

    // Clips are compared by content, so an edit made anywhere (and an id that
    // two clips share) still yields an exact copy.
    for (const auto& clip : clips)
    {
        // An unknown id inserts a null entry, which the next line fills.
        auto& entry = kept[clip.id];
        if (entry == nullptr || !matches (*entry, clip))
            entry =
                SnapshotClip::make ({ clip.track, clip.startQ, clip.lengthQ, *clip.notes, clip.muted, controlsOf (clip) }, clip.audible);
        shared.push_back (entry);
    }

    // Drop what belongs to clips no longer there.
    if (kept.size() > shared.size())
    {
        std::unordered_map<uint64_t, SharedClip> present;
        present.reserve (clips.size());
        for (const auto& clip : clips)
            if (const auto it = kept.find (clip.id); it != kept.end())
                present.insert (*it);
        kept.swap (present);
    }

    return std::make_unique<PlaybackSnapshot> (std::move (shared), previous);
}
} // namespace brevora
