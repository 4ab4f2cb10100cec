/*
 * Shifts the selected points by the way from press to pointer, worked out on each drag from the
 * points at the press. Steps therefore do not add up, and dragging back to the press restores the
 * start. The base class turns the result into one edit at the end.
 */
#include "pianoroll/ControlMoveGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
ControlMoveGesture::ControlMoveGesture (PianoRollComponent& r, const ControlEvent& grabbedPoint, juce::Point<int> p)
    : ControlPointsGesture (r)
    , grabbed (grabbedPoint)
    , press (p)
{
}

void ControlMoveGesture::dragWithKeys (juce::Point<int> p, juce::ModifierKeys mods)
{
    const auto geo = roll.geometry();
    const auto lane = laneGeometry();
    int dTicks = geo.exactTickAt (p.x) - geo.exactTickAt (press.x);
    // The grabbed point lands on the grid once it moves in time; Alt lets it
    // go anywhere.
    if (dTicks != 0 && !mods.isAltDown())
        dTicks = roll.snapTicksToGrid (grabbed.tick + dTicks) - grabbed.tick;
    const int dValue = lane.valueAt (p.y) - lane.valueAt (press.y);
    controlPoints() = ControlLaneEdits::moved (startPoints, dTicks, dValue, limits().clipTicks);
    // The value is read after the move, since the shift may have been cut at a range's edge.
    for (const auto& point : controlPoints())
        if (point.selected && point.event.lane() == grabbed.lane())
        {
            shown = Readout { p, point.event.value };
            break;
        }
    roll.repaint();
}

void ControlMoveGesture::end()
{
    ControlPointsGesture::end();
    roll.repaint();
}
} // namespace brevora
