/*
 * Handles the lane below the note grid for the piano roll component. Choosing a lane runs from
 * laneMenu() through showLaneMenu() and its asynchronous answer to showLane(), which ends by
 * making the lane visible. A mouse press is hit-tested against velocity bars or controller points
 * and then either edits the selection or points directly or stores a new gesture object that takes
 * the drag from there. The hit tests, the menu and the presses share shownLane and editControls,
 * so a change of lane ends the running gesture and drops the point selection first.
 */
#include "pianoroll/ControlBandGesture.h"
#include "pianoroll/ControlDrawGesture.h"
#include "pianoroll/ControlMoveGesture.h"
#include "pianoroll/ControlRampGesture.h"
#include "pianoroll/PianoRollComponent.h"
#include "pianoroll/VelocityDragGesture.h"
#include "pianoroll/VelocityRampGesture.h"

#include "engine/SongCommands.h"

// The lane under the note grid: which lane it shows, its menu, and the
// presses that start its gestures (velocity bars, controller points).
namespace brevora
{
void PianoRollComponent::showVelocityLane (bool shouldShow)
{
    // Points out of sight are not kept selected: Delete would take them unseen.
    if (!shouldShow)
        ControlLaneEdits::selectNone (editControls);
    // The button's state is set without a notification, so that its click handling is not set off
    // by a change made from here.
    velocityButton.setToggleState (shouldShow, juce::dontSendNotification);
    resized();
    repaint();
}

// Picks the gesture for a press in the velocity lane. The ramp is asked for first, so Alt or the
// right button draws a ramp even when a bar lies under the pointer. A plain press that hits no bar
// starts no gesture.
void PianoRollComponent::pressVelocityLane (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A ramp over the selection, or over every note without one. The right
    // button draws it too: most Linux window managers take Alt+drag to move
    // the window.
    if (e.mods.isAltDown() || e.mods.isPopupMenu())
        gesture = std::make_unique<VelocityRampGesture> (*this, p);
    else if (auto* hit = velocityBarAt (p))
        gesture = std::make_unique<VelocityDragGesture> (*this, *hit, p);
}

void PianoRollComponent::showLane (int lane)
{
    lane = juce::jlimit (VelocityLane, ControlEvent::NumLanes - 1, lane);
    if (lane != shownLane)
    {
        // The running gesture began on the old lane, so it ends while shownLane still names that
        // lane.
        endGesture();
        // Points of a lane out of sight are not kept selected.
        ControlLaneEdits::selectNone (editControls);
        shownLane = lane;
    }
    // Runs for an unchanged lane too, so that picking the current lane from the menu brings a
    // hidden lane back.
    laneButton.setButtonText (laneMenuText (lane));
    showVelocityLane (true);
}

juce::String PianoRollComponent::laneMenuText (int lane)
{
    if (lane == VelocityLane)
        return "Velocity";
    return juce::String (ControlLaneEdits::laneName (lane));
}

juce::PopupMenu PianoRollComponent::laneMenu() const
{
    const auto held = ControlLaneEdits::lanesHeld (copyOfEditControls());
    // VelocityLane is negative and has no slot in the held lanes, so the range test must stay
    // ahead of the lookup.
    const auto holds = [&held] (int lane) { return lane >= 0 && lane < ControlEvent::NumLanes && held[(size_t) lane]; };
    const auto mark = juce::String::fromUTF8 (" \xe2\x97\x8f"); // a dot: the lane holds events
    const auto add = [&] (juce::PopupMenu& menu, int lane, const juce::String& text)
    {
        juce::PopupMenu::Item item (text + (holds (lane) ? mark : juce::String()));
        item.setID (menuIdOfLane (lane));
        item.setTicked (lane == shownLane);
        menu.addItem (std::move (item));
    };

    juce::PopupMenu menu;
    add (menu, VelocityLane, "Velocity");
    add (menu, ControlEvent::PitchBendLane, "Pitch Bend");
    for (const int cc : { 1, 2, 7, 10, 11, 64 })
        add (menu, cc, juce::String (ControlLaneEdits::controllerName (cc)) + " (CC " + juce::String (cc) + ")");
    add (menu, ControlEvent::PressureLane, "Channel Pressure");
    menu.addSeparator();
    // Every controller by number, thirty to a submenu.
    for (int first = 0; first <= ControlEvent::MaxControllerNumber; first += 30)
    {
        // The last submenu stops at the highest controller, while the others span thirty: the
        // second runs from 30 to 59.
        const int last = std::min (first + 29, ControlEvent::MaxControllerNumber);
        juce::PopupMenu numbers;
        bool anyHeld = false, anyShown = false;
        for (int cc = first; cc <= last; ++cc)
        {
            add (numbers, cc, laneMenuText (cc));
            anyHeld = anyHeld || holds (cc);
            anyShown = anyShown || cc == shownLane;
        }
        menu.addSubMenu ("Other CC " + juce::String (first) + "-" + juce::String (last) + (anyHeld ? mark : juce::String()),
                         numbers,
                         true,
                         nullptr,
                         anyShown);
    }
    return menu;
}

void PianoRollComponent::showLaneMenu()
{
    // The menu answers after this method has returned, and the component may be gone by then. The
    // safe pointer turns null in that case. An id of 0 means the menu was dismissed and leaves the
    // lane as it is.
    juce::Component::SafePointer<PianoRollComponent> safe (this);
    laneMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&laneButton),
                              [safe] (int id)
                              {
                                  if (safe != nullptr && id != 0)
                                      safe->showLane (laneOfMenuId (id));
                              });
}

ControllerLaneGeometry PianoRollComponent::laneGeometry() const
{
    // Velocities have no controller range of their own, so pitch bend's number fills in to give
    // the geometry a real lane.
    const int lane = shownLane == VelocityLane ? ControlEvent::PitchBendLane : shownLane;
    return { lane, velocityLane.getY() + 4, velocityLane.getBottom() - 4 };
}

std::vector<ControlEvent> PianoRollComponent::copyOfEditControls() const { return ControlLaneEdits::eventsOf (editControls); }

std::vector<ControlEvent> PianoRollComponent::selectedControls() const { return ControlLaneEdits::selectedEvents (editControls); }

int PianoRollComponent::controlPointAt (juce::Point<int> p) const
{
    const auto geo = geometry();
    const auto lane = laneGeometry();
    int hit = -1;
    // A point must be nearer than about 6 pixels, measured as the larger of the two axis
    // distances, so the reach is a square. A point 4 across and 3 down is at distance 4 and is
    // hit.
    float best = 6.0f;
    for (size_t i = 0; i < editControls.size(); ++i)
    {
        const auto& point = editControls[i];
        if (point.event.lane() != shownLane)
            continue;
        const float dx = std::abs (geo.xOfTick (point.event.tick) - (float) p.x);
        const float dy = std::abs (lane.yOfValue (point.event.value) - (float) p.y);
        const float distance = std::max (dx, dy);
        // Near ties, within 0.01 pixel, go to a selected point, so a selected point can still be
        // grabbed when another lies on it.
        if (distance < best - 0.01f || (distance < best + 0.01f && point.selected))
        {
            best = distance;
            // The index counts through editControls with the points of the other lanes included,
            // so callers can use it there directly, but only until the list changes.
            hit = (int) i;
        }
    }
    return hit;
}

void PianoRollComponent::pressControllerLane (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // The right button draws a ramp, and so does Alt, except on a point with
    // the Select tool: there Alt moves it off the grid.
    const bool altMoves = currentTool == PianoRollTool::Select && controlPointAt (p) >= 0;
    if (e.mods.isPopupMenu() || (e.mods.isAltDown() && !altMoves))
    {
        gesture = std::make_unique<ControlRampGesture> (*this, p);
        return;
    }
    switch (currentTool)
    {
        case PianoRollTool::Draw:
            gesture = std::make_unique<ControlDrawGesture> (*this, p);
            break;

        case PianoRollTool::Select:
        {
            const int hit = controlPointAt (p);
            // Pressing a point that is already selected leaves the selection whole, so that the
            // drag that follows can move the group. Pressing empty space or an unselected point
            // without Shift starts afresh.
            if (!e.mods.isShiftDown() && (hit < 0 || !editControls[(size_t) hit].selected))
            {
                // A new selection: the notes' goes too.
                selectOnly ({});
                ControlLaneEdits::selectNone (editControls);
            }
            if (hit < 0)
            {
                gesture = std::make_unique<ControlBandGesture> (*this, p, e.mods.isShiftDown());
            }
            else if (e.mods.isShiftDown())
            {
                // Shift+click only toggles the point and starts no gesture, so it cannot move
                // anything by accident.
                editControls[(size_t) hit].selected = !editControls[(size_t) hit].selected;
            }
            else
            {
                // Selected before the gesture is built, so the pressed point belongs to the
                // selection being moved.
                editControls[(size_t) hit].selected = true;
                gesture = std::make_unique<ControlMoveGesture> (*this, editControls[(size_t) hit].event, p);
            }
            repaint();
            break;
        }

        case PianoRollTool::Erase:
        {
            if (const int hit = controlPointAt (p); hit >= 0)
            {
                // The erased point takes its selected flag with it, as the flag is stored in the
                // point itself. A press that misses commits nothing.
                editControls.erase (editControls.begin() + hit);
                commit();
                repaint();
            }
            break;
        }

        case PianoRollTool::Resize:
            break;
    }
}

MidiNote* PianoRollComponent::velocityBarAt (juce::Point<int> p) const
{
    const auto geo = geometry();
    MidiNote* hit = nullptr;
    float best = 5.0f;
    for (const auto& n : editNotes)
    {
        // Bars are drawn rightwards from the note's start, so the distance is taken from one pixel
        // inside the bar. Only x counts: a short bar can be grabbed at any height of the lane. A
        // note starting at x 100 is nearest at 101 and reachable up to just under 5 pixels either
        // side.
        const float distance = std::abs (geo.xOfTick (n->startTick) + 1.0f - (float) p.x);
        if (distance < best - 0.01f || (distance < best + 0.01f && isNoteSelected (n.get())))
        {
            best = distance;
            hit = n.get();
        }
    }
    return hit;
}
} // namespace brevora
