#pragma once

#include "engine/ControlEvent.h"
#include "engine/MidiNote.h"
#include "pianoroll/ControlLaneEdits.h"
#include "pianoroll/NoteGroupEdits.h"

#include <memory>
#include <vector>

namespace brevora
{
// The piano roll's working copy of its clip: the notes and controller points
// as edited, which of them are selected, and what was copied. The gestures
// change it as they go and the piano roll makes each change one undoable step
// of the song; this class knows nothing of either.
class PianoRollNotes
{
public:
    std::vector<std::unique_ptr<MidiNote>> notes;
    MidiNote* selectedNote = nullptr;
    // Beyond selectedNote: a band, Shift+click, Ctrl+A; by address.
    std::vector<MidiNote*> selection;
    ControlLaneEdits::Points controls; // the clip's controller events, in tick order

    std::vector<MidiNote> copyOfNotes() const;
    std::vector<ControlEvent> copyOfControls() const { return ControlLaneEdits::eventsOf (controls); }
    std::vector<ControlEvent> selectedControls() const { return ControlLaneEdits::selectedEvents (controls); }
    // The clip's notes and points as the song holds them, none selected.
    void replace (const std::vector<MidiNote>& clipNotes, const std::vector<ControlEvent>& clipControls);

    bool holds (const MidiNote* note) const noexcept;
    // Takes the note out, and out of the selection; false when it is not one of the notes.
    bool erase (const MidiNote* note);
    // Adds the notes and points: the points become the points' selection,
    // after any at their ticks (they win there). The added notes, by address.
    std::vector<MidiNote*> add (const std::vector<MidiNote>& placedNotes, const std::vector<ControlEvent>& placedControls);

    bool isSelected (const MidiNote* note) const noexcept;
    // The selection, or the one selected note.
    std::vector<MidiNote*> selectedGroup() const;
    std::vector<MidiNote*> all() const;
    void selectOnly (const std::vector<MidiNote*>& chosen);
    // Whether any note or point is selected.
    bool anySelected() const noexcept;
    // The first start and the last end of the selected notes and points (a
    // point counts to the end of the grid step it lies in).
    NoteGroupEdits::Span selectionSpan (int gridTicks) const;

    // The selected notes and points become the copied ones; false when none is selected.
    bool copySelection();
    bool hasCopies() const noexcept { return !copiedNotes.empty() || !copiedControls.empty(); }
    // Notes and points moved together so that the first of them all starts at
    // `at`; those that would start outside the clip are left out.
    struct Placed
    {
        std::vector<MidiNote> notes;
        std::vector<ControlEvent> controls;
    };
    Placed copiesAt (int at, const NoteGroupEdits::Limits& limits) const;
    Placed selectionAt (int at, const NoteGroupEdits::Limits& limits) const;

    // Copies of the group's notes in time order, so that a paste or a
    // duplicate keeps the order of the notes.
    static std::vector<MidiNote> copiesOf (const std::vector<MidiNote*>& group);

private:
    std::vector<MidiNote> copiedNotes;
    std::vector<ControlEvent> copiedControls;

    static Placed placedTogether (const std::vector<MidiNote>& notes,
                                  const std::vector<ControlEvent>& controls,
                                  int at,
                                  const NoteGroupEdits::Limits& limits);
};
} // namespace brevora
