/*
 * Gives the gestures their access to the piano roll, by forwarding to its working copy, areas,
 * limits and commit. Notes, selection and controller points come back as references, so a gesture
 * edits the roll's own data directly. A copy of the old values is what the commitIf… and restore
 * functions compare with or write back.
 */
#include "pianoroll/NoteGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
std::vector<std::unique_ptr<MidiNote>>& NoteGesture::notes() const { return roll.edited.notes; }

std::vector<MidiNote*>& NoteGesture::selection() const { return roll.edited.selection; }

MidiNote*& NoteGesture::selectedNote() const { return roll.edited.selectedNote; }

juce::Rectangle<int> NoteGesture::gridArea() const { return roll.gridArea; }

juce::Rectangle<int> NoteGesture::velocityLane() const { return roll.lane.area; }

NoteGroupEdits::Limits NoteGesture::limits() const { return roll.limits(); }

void NoteGesture::selectOnly (const std::vector<MidiNote*>& chosen) const { roll.selectOnly (chosen); }

void NoteGesture::preview (int pitch, int velocity) const { roll.preview (pitch, velocity); }

void NoteGesture::commit() const { roll.commit(); }

void NoteGesture::commitIfChangedFrom (const std::vector<MidiNote>& before) const
{
    if (before != roll.copyOfEditNotes())
        commit();
}

ControlLaneEdits::Points& NoteGesture::controlPoints() const { return roll.edited.controls; }

int NoteGesture::shownController() const { return roll.lane.shown(); }

ControllerLaneGeometry NoteGesture::laneGeometry() const { return roll.laneGeometry(); }

int NoteGesture::laneStep() const { return ControllerLaneGeometry::thinningStep (roll.getGridTicks(), roll.geometry().pixelsPerTick()); }

void NoteGesture::restoreControls (const ControlLaneEdits::Points& before) const
{
    // The list is replaced whole, so points added or removed since the copy was taken are undone
    // too, which restore does not do for notes.
    roll.edited.controls = before;
    roll.repaint();
}

void NoteGesture::commitIfControlsChangedFrom (const ControlLaneEdits::Points& before) const
{
    // The old points are reduced to their events first, so a change of point selection alone makes
    // no undo step.
    if (ControlLaneEdits::eventsOf (before) != roll.copyOfEditControls())
        commit();
    roll.repaint();
}

void NoteGesture::restore (const std::vector<MidiNote>& before) const
{
    // Notes are paired by index, so this relies on their order staying the same as in the copy.
    auto& current = notes();
    // A gesture changes notes but never how many there are.
    if (current.size() == before.size())
        for (size_t i = 0; i < before.size(); ++i)
            *current[i] = before[i];
    roll.repaint();
}
} // namespace brevora
