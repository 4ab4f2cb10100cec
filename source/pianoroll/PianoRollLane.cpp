/*
 * Keeps the lane's choice and hover position and answers which bar or point lies under a pixel. A
 * menu id maps back to a lane number, show() stores that number, and geometry(), label(), menu(),
 * pointAt() and pointerAt() all read it from then on. Notes, points and horizontal scaling come in
 * as arguments, so nothing here edits the clip. The true or false from show() and pointerAt()
 * tells the caller whether there is something to repaint.
 */
#include "pianoroll/PianoRollLane.h"

#include <cmath>

namespace brevora
{
bool PianoRollLane::show (int lane)
{
    // Clamped before the comparison, so an out-of-range request that lands on the lane already
    // shown counts as no change: with the velocities showing, -5 becomes -1 and returns false.
    lane = juce::jlimit (Velocities, ControlEvent::NumLanes - 1, lane);
    if (lane == shownLane)
        return false;
    shownLane = lane;
    return true;
}

ControllerLaneGeometry PianoRollLane::geometry() const
{
    // The velocities' number, -1, is no controller lane, so pitch bend stands in to keep the
    // geometry valid.
    const int lane = showsVelocities() ? ControlEvent::PitchBendLane : shownLane;
    return { lane, area.getY() + 4, area.getBottom() - 4 };
}

juce::String PianoRollLane::label() const
{
    return showsVelocities() ? juce::String ("Vel") : juce::String (ControlLaneEdits::laneLabel (shownLane));
}

juce::String PianoRollLane::menuText (int lane)
{
    if (lane == Velocities)
        return "Velocity";
    return juce::String (ControlLaneEdits::laneName (lane));
}

juce::PopupMenu PianoRollLane::menu (const std::vector<ControlEvent>& events) const
{
    const auto held = ControlLaneEdits::lanesHeld (events);
    // The range check comes first because the Velocities entry passes -1, which must not index the
    // held lanes.
    const auto holds = [&held] (int lane) { return lane >= 0 && lane < ControlEvent::NumLanes && held[(size_t) lane]; };
    const auto mark = juce::String::fromUTF8 (" \xe2\x97\x8f"); // a dot: the lane holds events
    const auto add = [&] (juce::PopupMenu& m, int lane, const juce::String& text)
    {
        juce::PopupMenu::Item item (text + (holds (lane) ? mark : juce::String()));
        // Ids are lanes plus 2, so the velocities get 1 and no entry gets 0, which JUCE returns
        // for a dismissed menu.
        item.setID (menuIdOfLane (lane));
        item.setTicked (lane == shownLane);
        m.addItem (std::move (item));
    };

    juce::PopupMenu m;
    add (m, Velocities, "Velocity");
    add (m, ControlEvent::PitchBendLane, "Pitch Bend");
    for (const int cc : { 1, 2, 7, 10, 11, 64 })
        add (m, cc, juce::String (ControlLaneEdits::controllerName (cc)) + " (CC " + juce::String (cc) + ")");
    add (m, ControlEvent::PressureLane, "Channel Pressure");
    m.addSeparator();
    // Every controller by number, thirty to a submenu.
    for (int first = 0; first <= ControlEvent::MaxControllerNumber; first += 30)
    {
        const int last = std::min (first + 29, ControlEvent::MaxControllerNumber);
        juce::PopupMenu numbers;
        bool anyHeld = false, anyShown = false;
        for (int cc = first; cc <= last; ++cc)
        {
            add (numbers, cc, menuText (cc));
            anyHeld = anyHeld || holds (cc);
            anyShown = anyShown || cc == shownLane;
        }
        m.addSubMenu ("Other CC " + juce::String (first) + "-" + juce::String (last) + (anyHeld ? mark : juce::String()),
                      numbers,
                      true,
                      nullptr,
                      anyShown);
    }
    return m;
}

int PianoRollLane::pointAt (const ControlLaneEdits::Points& points, const PianoRollGeometry& geo, juce::Point<int> p) const
{
    const auto lane = geometry();
    int hit = -1;
    float best = 6.0f;
    for (size_t i = 0; i < points.size(); ++i)
    {
        const auto& point = points[i];
        if (point.event.lane() != shownLane)
            continue;
        const float dx = std::abs (geo.xOfTick (point.event.tick) - (float) p.x);
        const float dy = std::abs (lane.yOfValue (point.event.value) - (float) p.y);
        const float distance = std::max (dx, dy);
        // Distances within 0.01 pixel count as equal, and there a selected point takes over. With
        // two points on one spot, the selected one is hit wherever it stands in the list.
        if (distance < best - 0.01f || (distance < best + 0.01f && point.selected))
        {
            best = distance;
            hit = (int) i;
        }
    }
    return hit;
}

MidiNote* PianoRollLane::barAt (const PianoRollNotes& notes, const PianoRollGeometry& geo, juce::Point<int> p)
{
    MidiNote* hit = nullptr;
    float best = 5.0f;
    for (const auto& n : notes.notes)
    {
        const float distance = std::abs (geo.xOfTick (n->startTick) + 1.0f - (float) p.x);
        if (distance < best - 0.01f || (distance < best + 0.01f && notes.isSelected (n.get())))
        {
            best = distance;
            hit = n.get();
        }
    }
    return hit;
}

bool PianoRollLane::pointerAt (std::optional<juce::Point<int>> p)
{
    // Over a controller lane each move returns true, as the value under the pointer may differ.
    // Off it, only the first call does, to clear the old readout.
    const bool over = p.has_value() && !showsVelocities() && area.contains (*p);
    if (!over && !hovered.has_value())
        return false;
    hovered = over ? p : std::nullopt;
    return true;
}
} // namespace brevora
