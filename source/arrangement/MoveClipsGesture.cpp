/*
 * Moves one clip or the whole selection by previewing new placements, which reach the song only
 * through commit. Each drag first deals with a pointer that has left the grid, then finds a target
 * for the held clip and applies it to that clip or the group. A gesture destroyed before a commit
 * ends the previews and lays the clips out again.
 */
#include "arrangement/MoveClipsGesture.h"
#include "arrangement/ArrangementView.h"

namespace brevora
{
using namespace ArrangementGeometry;

// The members are initialised in the order they are declared, so moved is filled before start
// reads the placements from it.
MoveClipsGesture::MoveClipsGesture (ArrangementView& v, ClipComponent& held, juce::Point<int> inGrid, bool withGroup)
    : ArrangementGesture (v)
    , anchor (held)
    , grabOffset (inGrid - held.getPosition())
    , group (withGroup)
    , moved (withGroup ? v.state().selectedClips : std::vector<ClipComponent*> { &held })
    , start (v.placementsOf (moved))
{
}

MoveClipsGesture::~MoveClipsGesture()
{
    if (committed)
        return;
    for (auto* clip : moved)
        if (view.findClip (clip->clipId()) == clip)
            clip->endPreview();
    view.layoutClips();
}

bool MoveClipsGesture::drag (juce::Point<int> p)
{
    // Leaving the grid offers the clips as a file once; back on the grid
    // the next exit offers them again. A drag that does not start leaves
    // the move going.
    const auto grid = view.gridArea();
    const bool outside = !grid.contains (p);
    // A failed offer still sets offeredOutside below, so the clips are not offered again on every
    // mouse move outside.
    if (outside && !offeredOutside && tryDragOut())
    {
        view.repaint();
        return false;
    }
    offeredOutside = outside;

    if (!draggedOut && grid.getWidth() > 0)
    {
        const auto c = p - grid.getPosition();
        if (group)
            moveGroup (c);
        else
            moveOne (c);
    }
    view.repaint();
    return true;
}

bool MoveClipsGesture::holdsAnyOf (const std::unordered_set<const ClipComponent*>& gone) const
{
    // The set is searched by pointer first, so a clip already in it is not dereferenced for its
    // id.
    for (const auto* clip : moved)
        if (gone.count (clip) > 0 || view.findClip (clip->clipId()) != clip)
            return true;
    return false;
}

void MoveClipsGesture::commit()
{
    // Set before the commit so that the destructor leaves the placements alone.
    committed = true;
    view.commitPlacements (moved.size() > 1 ? "Move clips" : "Move clip", moved);
}

bool MoveClipsGesture::tryDragOut()
{
    if (draggedOut || !view.dragClipsOut (moved))
        return false;

    // The clips stay where the gesture left them; record that as a move.
    draggedOut = true;
    commit();
    return true;
}

MoveClipsGesture::Placement MoveClipsGesture::heldTarget (juce::Point<int> c) const
{
    const int n = view.numTracks();
    const auto& state = view.state();
    // Taking off the grab offset finds the clip's own corner, not the pointer, so the clip does
    // not jump when grabbed in its middle. Lanes count from 0 and tracks from 1, hence the + 1 in
    // the result.
    const int lane = juce::jlimit (0, std::max (0, n - 1), laneAt (c.y - grabOffset.y, state.trackScroll));
    int q = juce::jlimit (0, view.timelineQuarters() - 1, view.quarterAtPixel (state.scrollOffset + c.x - grabOffset.x));
    q = view.snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;
    return { anchor.clipId(), lane + 1, q, anchor.lengthQ() };
}

void MoveClipsGesture::moveOne (juce::Point<int> c)
{
    auto target = heldTarget (c);
    // A clip of 4 quarters in a timeline of 64 starts at 60 at the latest.
    target.startQ = std::min (target.startQ, view.timelineQuarters() - anchor.lengthQ());
    // The clip is left out of its own overlap test. Over a taken place nothing changes, so it
    // waits at the last free spot the pointer passed.
    if (!view.clipOverlaps (target.track, target.startQ, anchor.lengthQ(), &anchor) &&
        (anchor.track() != target.track || anchor.startQ() != target.startQ))
    {
        anchor.showPreview (target.track, target.startQ, anchor.lengthQ());
        view.layoutClips();
    }
}

void MoveClipsGesture::moveGroup (juce::Point<int> c)
{
    const int n = view.numTracks();
    const auto held = heldTarget (c);
    const auto anchorStart = std::find_if (start.begin(), start.end(), [this] (const auto& p) { return p.id == anchor.clipId(); });
    if (anchorStart == start.end())
        return;
    const int anchorLane = juce::jlimit (0, std::max (0, n - 1), anchorStart->track - 1);
    // The shift is measured from where the song has the held clip, not from the last preview, so
    // repeated drags do not add up. Held at track 2, quarter 8 and now aimed at track 3, quarter
    // 12, it moves every clip by 1 lane and 4 quarters.
    const auto target = ArrangementRules::shiftGroup (
        view.shownSong(), start, held.track - 1 - anchorLane, held.startQ - anchorStart->startQ, view.timelineQuarters());
    if (!target)
        return;

    for (const auto& t : *target)
        if (auto* clip = view.findClip (t.id))
            clip->showPreview (t.track, t.startQ, t.lengthQ);
    view.layoutClips();
}
} // namespace brevora
