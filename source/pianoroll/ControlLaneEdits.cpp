/*
 * Edits controller points as plain lists, apart from any component. Points of different lanes
 * share one list, so an edit picks out its lane and sorts again after adding or shifting. The
 * drawing and moving gestures start from their copy of the points at the press, pass it through
 * replaceSpan or moved, and put the result in the working copy. The selection lives in each
 * point's flag, which a bare event does not carry.
 */
#include "pianoroll/ControlLaneEdits.h"

#include <algorithm>
#include <cmath>

#include "pianoroll/ControllerLaneGeometry.h"

namespace brevora::ControlLaneEdits
{
std::vector<ControlEvent> eventsOf (const Points& points)
{
    std::vector<ControlEvent> events;
    events.reserve (points.size());
    for (const auto& p : points)
        events.push_back (p.event);
    return events;
}

// Going through eventsOf and back loses the selection, as each point comes back unselected.
Points pointsOf (const std::vector<ControlEvent>& events)
{
    Points points;
    points.reserve (events.size());
    for (const auto& e : events)
        points.push_back ({ e, false });
    return points;
}

void sortByTick (Points& points)
{
    // An unstable sort could swap points at one tick and so change which of them wins.
    std::stable_sort (
        points.begin(), points.end(), [] (const ControlPoint& a, const ControlPoint& b) { return a.event.tick < b.event.tick; });
}

void replaceSpan (Points& points, int lane, int fromTick, int toTick, const std::vector<ControlEvent>& drawn)
{
    // A ramp dragged to the left passes its ends in falling order.
    const int lo = std::min (fromTick, toTick), hi = std::max (fromTick, toTick);
    std::erase_if (points, [&] (const ControlPoint& p) { return p.event.lane() == lane && p.event.tick >= lo && p.event.tick <= hi; });
    // Each event is rebuilt for `lane`, whatever lane it came with. Appended points land behind
    // those of other lanes at the same tick.
    for (const auto& e : drawn)
        points.push_back ({ ControlEvent::forLane (lane, e.tick, e.value).clamped(), false });
    sortByTick (points);
}

std::vector<ControlEvent> ramp (int lane, int fromTick, int fromValue, int toTick, int toValue, int step)
{
    // Ticks and values swap together, so the line stays the same, with its steps counted from the
    // earlier tick.
    if (toTick < fromTick)
    {
        std::swap (fromTick, toTick);
        std::swap (fromValue, toValue);
    }
    // With a step of 0 or less the loop below would not end.
    step = std::max (1, step);
    std::vector<ControlEvent> line;
    const double span = (double) (toTick - fromTick);
    // The 64-bit counter cannot overflow when toTick lies near the top of int.
    for (int64_t t = fromTick; t <= toTick; t += step)
    {
        // From tick 0 at 0 to tick 25 at 100 with step 10, the loop gives 0, 40 and 80, and the
        // end point is added after it. When both ends share a tick there is no span to divide by,
        // and the one point takes toValue.
        const double along = span > 0.0 ? (double) (t - fromTick) / span : 1.0;
        const auto value = (int) std::lround (fromValue + (toValue - fromValue) * along);
        line.push_back (ControlEvent::forLane (lane, (int) t, value).clamped());
    }
    // The far end is on the line even when the steps pass it by.
    if (line.empty() || line.back().tick != toTick)
        line.push_back (ControlEvent::forLane (lane, toTick, toValue).clamped());
    return line;
}

Points moved (const Points& start, int deltaTicks, int deltaValue, int clipTicks)
{
    // The group moves as one: the shift stops where its first point meets
    // the clip's edge or its lane's range, so that the shape is kept.
    int64_t dTicks = deltaTicks, dValue = deltaValue;
    for (const auto& p : start)
        if (p.selected)
        {
            const auto& e = p.event;
            const int lane = e.lane();
            // Each range includes 0, so a point already outside the clip does not push the group.
            // In a clip of 100 ticks with points at 10 and 90, a shift of 20 passes the first
            // point (-10 to 89) but is cut to 9 by the second, and they land on 19 and 99.
            dTicks = std::clamp<int64_t> (dTicks, std::min<int64_t> (0, -e.tick), std::max<int64_t> (0, (int64_t) clipTicks - 1 - e.tick));
            // Selected points of different lanes share one value shift, so the one with the least
            // room limits them all.
            dValue = std::clamp<int64_t> (dValue,
                                          std::min<int64_t> (0, (int64_t) ControllerLaneGeometry::minValueOf (lane) - e.value),
                                          std::max<int64_t> (0, (int64_t) ControllerLaneGeometry::maxValueOf (lane) - e.value));
        }
    auto points = start;
    for (auto& p : points)
        if (p.selected)
        {
            p.event.tick = (int) (p.event.tick + dTicks);
            p.event.value = (int) (p.event.value + dValue);
        }
    // Moved points may have passed ones that stayed.
    sortByTick (points);
    return points;
}

bool eraseSelected (Points& points)
{
    return std::erase_if (points, [] (const ControlPoint& p) { return p.selected; }) > 0;
}

bool anySelected (const Points& points) noexcept
{
    return std::any_of (points.begin(), points.end(), [] (const ControlPoint& p) { return p.selected; });
}

// The events keep the list's order and their own ticks; nothing is shifted to start at 0.
std::vector<ControlEvent> selectedEvents (const Points& points)
{
    std::vector<ControlEvent> events;
    for (const auto& p : points)
        if (p.selected)
            events.push_back (p.event);
    return events;
}

void selectNone (Points& points) noexcept
{
    for (auto& p : points)
        p.selected = false;
}

std::array<bool, ControlEvent::NumLanes> lanesHeld (const std::vector<ControlEvent>& events)
{
    std::array<bool, ControlEvent::NumLanes> held {};
    // A lane outside the array is skipped, as writing its flag would go past the end.
    for (const auto& e : events)
        if (const int lane = e.lane(); lane >= 0 && lane < ControlEvent::NumLanes)
            held[(size_t) lane] = true;
    return held;
}

const char* controllerName (int number) noexcept
{
    switch (number)
    {
        case 0:
            return "Bank Select";
        case 1:
            return "Mod Wheel";
        case 2:
            return "Breath";
        case 4:
            return "Foot";
        case 5:
            return "Portamento Time";
        case 7:
            return "Volume";
        case 8:
            return "Balance";
        case 10:
            return "Pan";
        case 11:
            return "Expression";
        case 64:
            return "Sustain";
        case 65:
            return "Portamento";
        case 66:
            return "Sostenuto";
        case 67:
            return "Soft Pedal";
        case 71:
            return "Resonance";
        case 72:
            return "Release";
        case 73:
            return "Attack";
        case 74:
            return "Brightness";
        case 91:
            return "Reverb";
        case 93:
            return "Chorus";
        default:
            return nullptr;
    }
}

std::string laneName (int lane)
{
    // The two lanes that are not numbered controllers must be caught first, or they would be named
    // "CC" with their lane index.
    if (lane == ControlEvent::PitchBendLane)
        return "Pitch Bend";
    if (lane == ControlEvent::PressureLane)
        return "Channel Pressure";
    auto name = "CC " + std::to_string (lane);
    // A std::string must not be built from nullptr, so a number without a common name stays as it
    // is.
    if (const auto* common = controllerName (lane))
        name += std::string (" ") + common;
    return name;
}

std::string laneLabel (int lane)
{
    if (lane == ControlEvent::PitchBendLane)
        return "Bend";
    if (lane == ControlEvent::PressureLane)
        return "Press";
    return "CC " + std::to_string (lane);
}
} // namespace brevora::ControlLaneEdits
