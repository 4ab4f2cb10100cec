#include "pianoroll/PianoRollPress.h"
#include "pianoroll/BandSelectGesture.h"
#include "pianoroll/ControlBandGesture.h"
#include "pianoroll/ControlDrawGesture.h"
#include "pianoroll/ControlMoveGesture.h"
#include "pianoroll/ControlRampGesture.h"
#include "pianoroll/DrawNoteGesture.h"
#include "pianoroll/MoveNotesGesture.h"
#include "pianoroll/PianoRollComponent.h"
#include "pianoroll/ResizeNotesGesture.h"
#include "pianoroll/VelocityDragGesture.h"
#include "pianoroll/VelocityRampGesture.h"

namespace brevora
{
std::unique_ptr<NoteGesture> PianoRollPress::onGrid (PianoRollComponent& roll, const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    auto& edited = roll.edited;
    switch (roll.currentTool)
    {
        case PianoRollTool::Draw:
        {
            const int pitch = roll.yToPitch (p.y);
            // The last grid step rounds up to the clip's end: the note starts
            // on the last line inside the clip instead.
            const int start = NoteGroupEdits::startWithin (roll.snapTicksToGrid (roll.xToTick (p.x)), roll.limits());
            if (pitch != -1)
                return std::make_unique<DrawNoteGesture> (
                    roll, MidiNote { pitch, start, roll.getGridTicks(), PianoRollComponent::DefaultVelocity });
            return nullptr;
        }

        case PianoRollTool::Select:
        {
            auto* hit = roll.noteAt (p);
            if (e.mods.isShiftDown())
            {
                // Shift+click adds a note to the selection or takes it out.
                if (hit != nullptr)
                {
                    auto group = edited.selectedGroup();
                    if (const auto it = std::find (group.begin(), group.end(), hit); it != group.end())
                        group.erase (it);
                    else
                        group.push_back (hit);
                    roll.selectOnly (group);
                }
                roll.repaint();
                return nullptr;
            }

            // A press on a note of a selection moves the group (the selection
            // stays while it moves); any other press starts a new one.
            if (hit == nullptr || !edited.isSelected (hit))
            {
                edited.selection.clear();
                ControlLaneEdits::selectNone (edited.controls);
            }
            edited.selectedNote = hit;
            std::unique_ptr<NoteGesture> started;
            if (hit == nullptr)
                started = std::make_unique<BandSelectGesture> (roll, p);
            else
                started = std::make_unique<MoveNotesGesture> (roll, *hit, p);
            roll.repaint();
            return started;
        }

        case PianoRollTool::Resize:
        {
            const auto geo = roll.geometry();
            for (const auto& n : edited.notes)
                if (PianoRollGeometry::hasRow (n->pitch) && geo.onResizeHandle (*n, p))
                {
                    // The handle of a note of a selection resizes the group.
                    if (!edited.isSelected (n.get()))
                        edited.selection.clear();
                    edited.selectedNote = n.get();
                    auto started = std::make_unique<ResizeNotesGesture> (roll, *n);
                    roll.repaint();
                    return started;
                }
            return nullptr;
        }

        case PianoRollTool::Erase:
        {
            // A click, not a gesture: the note goes at the press.
            if (auto* note = roll.noteAt (p))
            {
                roll.eraseNote (note);
                roll.commit();
            }
            return nullptr;
        }
    }
    return nullptr;
}

std::unique_ptr<NoteGesture> PianoRollPress::onVelocityLane (PianoRollComponent& roll, const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    // A ramp over the selection, or over every note without one. The right
    // button draws it too: most Linux window managers take Alt+drag to move
    // the window.
    if (e.mods.isAltDown() || e.mods.isPopupMenu())
        return std::make_unique<VelocityRampGesture> (roll, p);
    if (auto* hit = PianoRollLane::barAt (roll.edited, roll.geometry(), p))
        return std::make_unique<VelocityDragGesture> (roll, *hit, p);
    return nullptr;
}

std::unique_ptr<NoteGesture> PianoRollPress::onControllerLane (PianoRollComponent& roll, const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    auto& points = roll.edited.controls;
    const int hit = roll.lane.pointAt (points, roll.geometry(), p);
    // The right button draws a ramp, and so does Alt, except on a point with
    // the Select tool: there Alt moves it off the grid.
    const bool altMoves = roll.currentTool == PianoRollTool::Select && hit >= 0;
    if (e.mods.isPopupMenu() || (e.mods.isAltDown() && !altMoves))
        return std::make_unique<ControlRampGesture> (roll, p);

    switch (roll.currentTool)
    {
        case PianoRollTool::Draw:
            return std::make_unique<ControlDrawGesture> (roll, p);

        case PianoRollTool::Select:
        {
            if (!e.mods.isShiftDown() && (hit < 0 || !points[(size_t) hit].selected))
            {
                // A new selection: the notes' goes too.
                roll.selectOnly ({});
                ControlLaneEdits::selectNone (points);
            }
            std::unique_ptr<NoteGesture> started;
            if (hit < 0)
            {
                started = std::make_unique<ControlBandGesture> (roll, p, e.mods.isShiftDown());
            }
            else if (e.mods.isShiftDown())
            {
                points[(size_t) hit].selected = !points[(size_t) hit].selected;
            }
            else
            {
                points[(size_t) hit].selected = true;
                started = std::make_unique<ControlMoveGesture> (roll, points[(size_t) hit].event, p);
            }
            roll.repaint();
            return started;
        }

        case PianoRollTool::Erase:
            if (hit >= 0)
            {
                points.erase (points.begin() + hit);
                roll.commit();
                roll.repaint();
            }
            return nullptr;

        case PianoRollTool::Resize:
            break;
    }
    return nullptr;
}
} // namespace brevora
