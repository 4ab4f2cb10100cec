#pragma once

#include "arrangement/ArrangementGeometry.h"
#include "arrangement/EditTool.h"

#include <vector>

namespace brevora
{
class ClipComponent;

// What the arrangement view shows of the song besides the song itself: the
// tool, how much of the timeline shows and from where, and the selection.
// View state alone: none of it is saved or played.
struct ArrangementViewState
{
    EditTool tool = EditTool::Select;
    int visibleBars = ArrangementGeometry::DefaultVisibleBars; // the song's bars across the grid
    int scrollOffset = 0;                                      // timeline pixels scrolled out at the left
    int trackScroll = 0;                                       // lane pixels scrolled out at the top
    // The clip selected last, and the group when two or more are selected.
    ClipComponent* selectedClip = nullptr;
    std::vector<ClipComponent*> selectedClips;
};
} // namespace brevora
