#pragma once

#include "engine/Arrangement.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brevora
{
// One step of the undo history: the clips it touched, each before and after
// (null where it did not exist) with its place on that side, and the track
// count, track settings, meter and tempo on both sides. Applying a side to the arrangement of the
// other side gives back the arrangement of that side exactly.
struct SongStep
{
    struct ClipChange
    {
        uint64_t id = 0;
        SongClipPtr before, after;
        size_t beforeIndex = 0, afterIndex = 0;
    };

    juce::String name;
    std::vector<ClipChange> clips;
    int tracksBefore = DefaultTrackCount, tracksAfter = DefaultTrackCount;
    TrackSettingsList settingsBefore {}, settingsAfter {};
    SongTiming timingBefore {}, timingAfter {};

    uint64_t amendKey = 0; // SongEdit::amendKey of the edits it holds

    // Whether `next` (made on this step's after side) can join this step:
    // neither removes a clip, so every place a clip had stays where it was.
    bool canBeFollowedBy (const SongStep& next) const noexcept;
    // This step and `next` as one step from this one's before side to next's after side.
    SongStep followedBy (const SongStep& next) const;

    // The notes and controller events the step keeps alive on both its sides
    // (16 bytes each), which bound the history's memory.
    size_t heldEvents() const noexcept;

    // The arrangement `base` (which is this step's other side) with the clips,
    // track count, track settings, meter and tempo of one side; everything else (the loop,
    // the folder, host sync) as in `base`.
    Arrangement applySide (const Arrangement& base, bool forward) const;
};
} // namespace brevora
