#pragma once

#include "engine/MidiNote.h"
#include "pianoroll/ControlLaneEdits.h"
#include "pianoroll/ControllerLaneGeometry.h"
#include "pianoroll/NoteGroupEdits.h"
#include "pianoroll/PianoRollTool.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace brevora
{
class PianoRollComponent;

// One mouse gesture on the piano roll, from the press that starts it to the
// release that ends it. The piano roll holds at most one; it forwards the
// drags and the release to it, and Esc cancels it. A gesture edits the roll's
// working copy of the notes as it goes and makes its change one undoable step
// when it ends.
class NoteGesture
{
public:
    explicit NoteGesture (PianoRollComponent& r)
        : roll (r)
    {
    }
    virtual ~NoteGesture() = default;

    virtual void drag (juce::Point<int> p) = 0;
    // A drag with the keys held during it, for gestures that heed them.
    virtual void dragWithKeys (juce::Point<int> p, juce::ModifierKeys) { drag (p); }
    // The release: the change, if any, becomes one undoable step.
    virtual void end() = 0;
    // Esc: the notes and the selection go back to what they were at the press.
    virtual void cancel() = 0;

    // Whether drags reach it with this tool chosen.
    virtual bool followsTool (PianoRollTool) const { return true; }
    // Whether the keys that edit notes wait while it runs.
    virtual bool holdsEditKeys() const { return false; }
    // The note went from the working copy while the gesture runs; false when
    // the gesture cannot go on without it.
    virtual bool survivesErase (const MidiNote*) const { return true; }

    // What the painting shows of it.
    virtual const MidiNote* pendingNote() const { return nullptr; }
    virtual bool movesNotes() const { return false; }
    virtual juce::Rectangle<int> band() const { return {}; }
    // A value to show beside the pointer while it drags in the controller lane.
    struct Readout
    {
        juce::Point<int> at;
        int value = 0;
    };
    virtual std::optional<Readout> readout() const { return std::nullopt; }

    NoteGesture (const NoteGesture&) = delete;
    NoteGesture& operator= (const NoteGesture&) = delete;

protected:
    PianoRollComponent& roll;

    // The parts of the roll a gesture works on.
    std::vector<std::unique_ptr<MidiNote>>& notes() const;
    std::vector<MidiNote*>& selection() const;
    MidiNote*& selectedNote() const;
    juce::Rectangle<int> gridArea() const;
    juce::Rectangle<int> velocityLane() const;
    NoteGroupEdits::Limits limits() const;
    void selectOnly (const std::vector<MidiNote*>& chosen) const;
    void preview (int pitch, int velocity) const;
    // The working copy becomes the clip's notes, as one undoable step.
    void commit() const;
    void commitIfChangedFrom (const std::vector<MidiNote>& before) const;
    void commitIfControlsChangedFrom (const ControlLaneEdits::Points& before) const;
    // The notes take back the values they had, in place, so that the
    // selection keeps pointing at them.
    void restore (const std::vector<MidiNote>& before) const;

    // The controller points of the working copy, the controller the lane
    // shows, and the lane's arithmetic.
    ControlLaneEdits::Points& controlPoints() const;
    int shownController() const;
    ControllerLaneGeometry laneGeometry() const;
    // The points' thinning step for the grid and zoom in use.
    int laneStep() const;
    // The points, with their selection, take back what they were at the press.
    void restoreControls (const ControlLaneEdits::Points& before) const;
};
} // namespace brevora
