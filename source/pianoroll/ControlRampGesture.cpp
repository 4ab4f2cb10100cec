/*
 * Redraws a straight line from the fixed press to the pointer on each drag, always into a fresh
 * copy of the points at the press. Points that a shorter line no longer covers therefore come
 * back.
 */
#include "pianoroll/ControlRampGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
// tickAt uses step, so step has to stay declared before fromTick.
ControlRampGesture::ControlRampGesture (PianoRollComponent& r, juce::Point<int> p)
    : ControlPointsGesture (r)
    , lane (shownController())
    , step (laneStep())
    , fromTick (tickAt (p.x))
    , fromValue (laneGeometry().valueAt (p.y))
{
    // A press without movement already leaves one point.
    drag (p);
}

int ControlRampGesture::tickAt (int x) const
{
    // The nearest step, the last one inside the clip at its end.
    const int t = PianoRollGeometry::snapTicks (roll.geometry().exactTickAt (x), step);
    return NoteGroupEdits::startWithin (t, { limits().clipTicks, 0, 0, step });
}

void ControlRampGesture::drag (juce::Point<int> p)
{
    const int toTick = tickAt (p.x), toValue = laneGeometry().valueAt (p.y);
    auto points = startPoints;
    ControlLaneEdits::replaceSpan (
        points, lane, fromTick, toTick, ControlLaneEdits::ramp (lane, fromTick, fromValue, toTick, toValue, step));
    controlPoints() = std::move (points);
    shown = { p, toValue };
    roll.repaint();
}
} // namespace brevora
