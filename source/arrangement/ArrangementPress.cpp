/*
 * Decides from a single press which gesture begins, and hands it to the caller to own and drive.
 * The place and the button come before the tool: first the ruler, then a menu click, then whatever
 * the tool does on the grid. The Select tool changes the selection right here, before the gesture
 * exists, so a plain click selects without any drag. An empty pointer means there is nothing to
 * drag.
 */
#include "arrangement/ArrangementPress.h"
#include "arrangement/ArrangementView.h"
#include "arrangement/ClipBandGesture.h"
#include "arrangement/DrawClipGesture.h"
#include "arrangement/LoopGesture.h"
#include "arrangement/MoveClipsGesture.h"
#include "arrangement/PanGesture.h"
#include "arrangement/ResizeClipGesture.h"
#include "arrangement/SeekGesture.h"

namespace brevora
{
using namespace ArrangementGeometry;

std::unique_ptr<ArrangementGesture> ArrangementPress::gestureFor (ArrangementView& view, const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // Tested before the popup button, so a right-click on the ruler seeks too, and with Shift sets
    // the loop.
    if (view.rulerArea().contains (p))
    {
        if (e.mods.isShiftDown())
            return std::make_unique<LoopGesture> (view, p);
        return std::make_unique<SeekGesture> (view, p);
    }

    // A right-click on a clip offers what applies to it, whatever the tool.
    if (e.mods.isPopupMenu())
    {
        if (auto* hit = view.clipAt (p))
            view.showClipMenu (*hit);
        return {};
    }

    const auto grid = view.gridArea();
    // Clip bounds count from the grid's corner, so the point must too before it is compared with
    // them.
    const auto c = p - grid.getPosition();
    switch (view.state().tool)
    {
        case EditTool::Drag:
            if (grid.contains (p))
                return std::make_unique<PanGesture> (view, p);
            return {};

        case EditTool::Resize:
            // The first clip in the list whose zone holds the point wins. A clip 100 pixels wide
            // answers on its last 15 pixels and on its right edge; one of 6 pixels only on the
            // edge, as 6 * 15 / 100 is 0.
            for (const auto& clip : view.clips())
                if (inResizeZone (clip->getBounds(), c))
                    return std::make_unique<ResizeClipGesture> (view, *clip);
            return {};

        case EditTool::Select:
            return selectGestureFor (view, e, c);

        case EditTool::Draw:
            return drawGestureFor (view, p);
    }
    return {};
}

std::unique_ptr<ArrangementGesture>
ArrangementPress::selectGestureFor (ArrangementView& view, const juce::MouseEvent& e, juce::Point<int> inGrid)
{
    const auto p = e.getPosition();
    auto* hit = view.clipAt (p);
    auto& group = view.state().selectedClips;
    auto& selected = view.state().selectedClip;

    if (e.mods.isShiftDown())
    {
        // Shift+click adds a clip to the selection or takes it out.
        if (hit != nullptr)
        {
            // The first Shift+click takes the single selected clip into the group. Without this,
            // selecting A and then Shift+clicking B would leave only B in the group.
            if (group.empty() && selected != nullptr && selected != hit)
                group.push_back (selected);
            if (const auto it = std::find (group.begin(), group.end(), hit); it != group.end())
            {
                group.erase (it);
                // The clip taken out may have been the main one, so the group's first clip takes
                // its place.
                selected = group.empty() ? nullptr : group.front();
            }
            else
            {
                group.push_back (hit);
                selected = hit;
            }
        }
        view.repaint();
        return {};
    }

    // A press on one clip of a multi-selection moves the group together.
    const bool withGroup = hit != nullptr && group.size() >= 2 && std::find (group.begin(), group.end(), hit) != group.end();
    // Group membership is worked out above, before the group can be cleared; the other way round
    // it would never be found.
    selected = hit;
    if (!withGroup)
        group.clear();
    view.repaint();

    if (hit != nullptr)
        return std::make_unique<MoveClipsGesture> (view, *hit, inGrid, withGroup);
    if (view.gridArea().contains (p))
        return std::make_unique<ClipBandGesture> (view, p);
    return {};
}

std::unique_ptr<ArrangementGesture> ArrangementPress::drawGestureFor (ArrangementView& view, juce::Point<int> p)
{
    const int n = view.numTracks();
    const auto grid = view.gridArea();
    if (n < 1 || !grid.contains (p) || grid.getWidth() <= 0)
        return {};
    // Lanes count from 0 and tracks from 1, hence lane + 1 below. With the lanes scrolled by 60, a
    // y of 45 is lane 105 / 50 = 2, track 3.
    const int lane = laneAt (p.y - grid.getY(), view.state().trackScroll);
    if (lane < 0 || lane >= n)
        return {};
    int q = view.quarterAtPixel (p.x - grid.getX() + view.state().scrollOffset);
    // Snapping works in ticks, while a clip starts on a whole quarter, so what the division leaves
    // over is dropped.
    q = std::max (0, view.snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter);
    // The new clip needs at least one free quarter, inside the timeline, to begin with.
    if (q >= view.timelineQuarters() || view.clipOverlaps (lane + 1, q, 1, nullptr))
        return {};
    return std::make_unique<DrawClipGesture> (view, lane + 1, q);
}
} // namespace brevora
