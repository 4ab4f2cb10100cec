#pragma once

#include "engine/ControlEvent.h"
#include "pianoroll/ControlPoint.h"

#include <array>
#include <string>
#include <vector>

namespace brevora::ControlLaneEdits
{
using Points = std::vector<ControlPoint>;

std::vector<ControlEvent> eventsOf (const Points& points);
Points pointsOf (const std::vector<ControlEvent>& events);
// In tick order; points at one tick keep their order (the last one of a lane wins).
void sortByTick (Points& points);

// The points of `lane` from `fromTick` to `toTick` (both included) replaced
// by `drawn`, which become unselected points of that lane.
void replaceSpan (Points& points, int lane, int fromTick, int toTick, const std::vector<ControlEvent>& drawn);

// A straight line of points at every `step` from one end to the other (the
// ticks in either order), values rounded to whole numbers.
std::vector<ControlEvent> ramp (int lane, int fromTick, int fromValue, int toTick, int toValue, int step);

// The selected points of the start shifted by whole ticks and values, every
// one kept within the clip and its lane's range.
Points moved (const Points& start, int deltaTicks, int deltaValue, int clipTicks);

// Points left when the selected ones go; false when none was selected.
bool eraseSelected (Points& points);
bool anySelected (const Points& points) noexcept;
std::vector<ControlEvent> selectedEvents (const Points& points);
void selectNone (Points& points) noexcept;

// Which lanes hold at least one event.
std::array<bool, ControlEvent::NumLanes> lanesHeld (const std::vector<ControlEvent>& events);

// What the lane menu calls a lane ("Pitch Bend", "CC 1 Mod Wheel", "CC 20"),
// and its short label beside the lane ("Bend", "CC 1").
const char* controllerName (int number) noexcept; // nullptr where it has no common name
std::string laneName (int lane);
std::string laneLabel (int lane);
} // namespace brevora::ControlLaneEdits
