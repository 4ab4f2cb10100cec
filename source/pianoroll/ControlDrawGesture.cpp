/*
 * Gathers one value per step in a map sorted by tick, and on each drag rebuilds the lane from the
 * points at the press. The constructor runs drag once, so a click alone sets a point.
 */
#include "pianoroll/ControlDrawGesture.h"
#include "pianoroll/PianoRollComponent.h"

#include <cmath>

namespace brevora
{
ControlDrawGesture::ControlDrawGesture (PianoRollComponent& r, juce::Point<int> p)
    : ControlPointsGesture (r)
    , lane (shownController())
    , step (laneStep())
{
    drag (p);
}

void ControlDrawGesture::drag (juce::Point<int> p)
{
    const int tick = ControllerLaneGeometry::stepStart (roll.geometry().exactTickAt (p.x), step);
    const int value = laneGeometry().valueAt (p.y);
    // A quick drag skips steps: they take the values on the line between.
    if (lastTick >= 0 && std::abs (tick - lastTick) > step)
    {
        const int dir = tick > lastTick ? step : -step;
        // With step 10, going from tick 0 at 20 to tick 30 at 50 fills in 30 and 40. Both ends are
        // step starts, so t meets tick exactly.
        for (int t = lastTick + dir; t != tick; t += dir)
            drawn[t] = (int) std::lround (lastValue + (double) (value - lastValue) * (t - lastTick) / (tick - lastTick));
    }
    drawn[tick] = value;
    lastTick = tick;
    lastValue = value;
    shown = { p, value };

    std::vector<ControlEvent> line;
    line.reserve (drawn.size());
    for (const auto& [t, v] : drawn)
        line.push_back (ControlEvent::forLane (lane, t, v));
    auto points = startPoints;
    // Steps 0 and 10 of 10 ticks clear ticks 0 to 19.
    ControlLaneEdits::replaceSpan (points, lane, drawn.begin()->first, drawn.rbegin()->first + step - 1, line);
    controlPoints() = std::move (points);
    roll.repaint();
}
} // namespace brevora
