/*
 * Sets the selected flags of the working copy's points afresh on each drag, from the band between
 * press and pointer. The copy taken at the press supplies the earlier selection when adding, and
 * cancel puts it back.
 */
#include "pianoroll/ControlBandGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
ControlBandGesture::ControlBandGesture (PianoRollComponent& r, juce::Point<int> p, bool add)
    : NoteGesture (r)
    , startPoints (controlPoints())
    , anchor (p)
    , area (p, p)
    , adding (add)
{
}

void ControlBandGesture::drag (juce::Point<int> p)
{
    area = juce::Rectangle<int> (anchor, p).getIntersection (velocityLane());
    const auto geo = roll.geometry();
    const auto lane = laneGeometry();
    // The half pixel lets a band with no width or height still catch a point on it.
    const auto band = area.toFloat().expanded (0.5f);
    auto& points = controlPoints();
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& e = points[i].event;
        const bool inside = e.lane() == lane.lane && band.contains (geo.xOfTick (e.tick), lane.yOfValue (e.value));
        // The indexes match because the drag changes flags only.
        points[i].selected = inside || (adding && startPoints[i].selected);
    }
    roll.repaint();
}

void ControlBandGesture::end() { roll.repaint(); }

void ControlBandGesture::cancel() { restoreControls (startPoints); }
} // namespace brevora
