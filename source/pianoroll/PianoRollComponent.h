#pragma once

#include "engine/MidiNote.h"
#include "engine/Song.h"
#include "engine/StepChords.h"
#include "pianoroll/ControlLaneEdits.h"
#include "pianoroll/ControllerLaneGeometry.h"
#include "pianoroll/NoteGesture.h"
#include "pianoroll/NoteGroupEdits.h"
#include "pianoroll/PianoRollGeometry.h"
#include "pianoroll/PianoRollLane.h"
#include "pianoroll/PianoRollNotes.h"
#include "pianoroll/PianoRollPainter.h"
#include "pianoroll/PianoRollScroller.h"
#include "pianoroll/PianoRollStepInput.h"
#include "pianoroll/PianoRollTool.h"
#include "pianoroll/PianoRollToolbar.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brevora
{
namespace test
{
    struct PianoRollProbe;
}

// Edits the notes of one clip of the song over the editor: a key column, a
// note grid over the clip's length, scroll bars, zoom and four tools. Every
// edit is one undoable step on the song when its gesture ends; undo and redo
// are the song's. The arithmetic lives in PianoRollGeometry, each mouse
// gesture in a NoteGesture (PianoRollPress says which a press starts), the
// drawing in PianoRollPainter, the working copy of the notes in
// PianoRollNotes, the controls over the grid in PianoRollToolbar, scrolling
// and zoom in PianoRollScroller, the lane under the grid in PianoRollLane and
// the step cursor in PianoRollStepInput; this class puts them together and
// makes the edits steps of the song.
//
// It follows the song: changes made on the message thread show at once,
// those made on other threads (a take committed while the host asks for the
// state) on its next message. An edit made before it has caught up goes on
// the song as it is now while the clip there is still as shown; otherwise it
// is refused and the user told (onNotice).
class PianoRollComponent : public juce::Component, public juce::ScrollBar::Listener, private Song::Listener, private juce::AsyncUpdater
{
public:
    PianoRollComponent (Song& song, uint64_t clipId);
    ~PianoRollComponent() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    // Ctrl+Z / Ctrl+Shift+Z step through the song's history; Delete and
    // Backspace erase the selected note; the arrows nudge the selection, and
    // without one Left and Right move the step cursor. Every other key goes
    // to the host.
    bool keyPressed (const juce::KeyPress& key) override;
    void visibilityChanged() override;
    // Set by the editor: the piano roll was shown or hidden.
    std::function<void()> onVisibilityChanged;
    // Set by the editor: tells the user of an edit refused (a chord with no
    // room, a clip changed meanwhile) without stopping the work.
    std::function<void (const juce::String& title, const juce::String& text)> onNotice;

    void setTool (PianoRollTool tool);
    void updateScrollBars();
    // Parts of the picture, as the painter draws them from the current view.
    void paintKeyboard (juce::Graphics& g);
    void paintGrid (juce::Graphics& g);
    // The notes go straight into the pixels, at `scale` physical pixels per
    // component pixel.
    void paintNotes (juce::Image::BitmapData& pixels, float scale);
    void paintPendingNote (juce::Graphics& g);
    void paintControllerLane (juce::Image::BitmapData& pixels, float scale);
    static bool isBlackKey (int pitch) noexcept { return PianoRollGeometry::isBlackKey (pitch); }
    // What a key of the keyboard is called (its C keys are labelled): the
    // same name as in the score text, middle C (60) being C4.
    static juce::String keyName (int pitch);

    int getGridTicks() const { return toolbar.grid.ticks(); }
    int snapTicksToGrid (int ticks) const { return toolbar.grid.snap (ticks); }
    int yToPitch (int y) const { return geometry().yToPitch (y); }
    int xToTick (int x) const { return geometry().xToTick (x); }
    MidiNote* noteAt (juce::Point<int> p) const { return PianoRollGeometry::firstNoteAt (geometry(), edited.notes, p); }
    void eraseNote (MidiNote* note);

    bool undoEdit();
    bool redoEdit();

    // Many notes at once. The selection is the notes chosen with a band, with
    // Shift+click or Ctrl+A, or the one selected note. Each command is one
    // undoable step; false when there was nothing to do. Delete, copy, cut,
    // paste and duplicate take the selected controller points along with the
    // selected notes (a new selection in the grid or the lane lets the other
    // go; Shift keeps it), pasted at the same distance from the notes.
    bool isNoteSelected (const MidiNote* note) const noexcept { return edited.isSelected (note); }
    std::vector<MidiNote*> selectedGroup() const { return edited.selectedGroup(); }
    bool selectAllNotes();
    bool deleteSelection();
    // Left/right by one grid step, up/down by semitones, as a group within
    // the clip and the keyboard.
    bool nudgeSelection (int gridSteps, int semitones);
    // Starts (and ends, when "Ends" is on) toward the grid by the chosen strength.
    bool quantizeSelection();
    bool copySelection();
    bool cutSelection();
    // At the playhead when it lies in the clip, else right after the selection
    // (or at the clip's start); the pasted notes become the selection.
    bool pasteNotes();
    // A copy right after the selection's end.
    bool duplicateSelection();

    // The velocity lane under the note grid: one bar per note at its start.
    // Dragging a bar sets its note's velocity (a selected note's drag scales
    // the whole selection); a right-button drag (or an Alt-drag) across the
    // lane draws a ramp. A selected note's bar stands in front of the others.
    static constexpr int VelocityLaneHeight = PianoRollLane::Height;
    static constexpr int DefaultVelocity = PianoRollPainter::DefaultVelocity; // of drawn notes; shown in the plain colours
    void showVelocityLane (bool shouldShow);
    bool isVelocityLaneShown() const noexcept { return toolbar.velocityButton.getToggleState(); }

    // What the lane under the notes shows, picked from the menu beside "Vel":
    // the velocities (VelocityLane) or one controller (ControlEvent::lane()).
    // In a controller lane the Draw tool sets points (a drag draws them
    // freehand, thinned to a grid step or a pixel), a right-button drag or an
    // Alt-drag draws a ramp, the Select tool selects points (click, band,
    // Shift adds) and drags them (on the grid unless Alt), the Erase tool
    // takes a point away. Picking a lane shows it.
    static constexpr int VelocityLane = PianoRollLane::Velocities;
    void showLane (int laneToShow);
    int shownLaneKind() const noexcept { return lane.shown(); }
    // The menu's entries: every lane, the one shown ticked, those holding
    // events in this clip marked with a dot.
    juce::PopupMenu laneMenu() const { return lane.menu (copyOfEditControls()); }
    static int menuIdOfLane (int laneKind) noexcept { return PianoRollLane::menuIdOfLane (laneKind); }
    static int laneOfMenuId (int id) noexcept { return PianoRollLane::laneOfMenuId (id); }
    static juce::String laneMenuText (int laneKind) { return PianoRollLane::menuText (laneKind); }
    ControllerLaneGeometry laneGeometry() const { return lane.geometry(); }
    std::vector<ControlEvent> copyOfEditControls() const { return edited.copyOfControls(); }
    std::vector<ControlEvent> selectedControls() const { return edited.selectedControls(); }

    // Set by the editor: the transport's position in quarters, and whether it
    // plays (the grid then shows where).
    std::function<double()> getPlayheadQ;
    std::function<bool()> isPlaying;
    // The x of the playhead over the grid while playing, when it lies in view.
    std::optional<float> playheadX() const;

    // The current grid, scroll and zoom as plain arithmetic.
    PianoRollGeometry geometry() const { return scroller.geometry (gridArea, clipLengthQ); }
    juce::String getTitle() const;
    juce::String getBarLabel (int bar) const; // bar counted from 0 at the clip's start
    std::vector<MidiNote> copyOfEditNotes() const { return edited.copyOfNotes(); }

    // Set by the editor: play a pitch on the clip's channel so that the user
    // hears what they draw, select, move or click on the keyboard, for
    // `seconds` or, when 0, until onPreviewEnd. Only while "Hear" is on.
    std::function<void (int pitch, int velocity, double seconds)> onPreview;
    std::function<void (int pitch)> onPreviewEnd;
    static constexpr double PreviewSeconds = 0.25;
    bool isPreviewOn() const noexcept { return toolbar.hearButton.getToggleState(); }

    // The id of the song's clip it edits.
    uint64_t getClipId() const noexcept { return clipId; }

    // Step input. The step cursor is a tick of the clip, from its start; a
    // click on the bar labels' band over the grid puts it on the grid there.
    int getStepCursor() const noexcept { return stepInput.cursor(); }
    void setStepCursor (int tick);
    // By grid steps, within the clip (it stays where it is when it lies past
    // the clip's end already).
    void moveStepCursor (int gridSteps);
    // A chord played while stopped: its notes at the step cursor, one grid
    // step long, as one undoable step ("Step input"); then the cursor moves
    // on by a step. A clip the notes reach past grows by whole bars when it
    // has room; otherwise the chord is refused with a notice and the cursor
    // stays. Nothing while the transport plays or once the piano roll is
    // closed.
    bool enterStepChord (const StepChords::Chord& chord);
    // The x of the step cursor over the grid, when it lies in view.
    std::optional<float> stepCursorX() const { return stepInput.cursorX (geometry()); }

    // The mouse gesture running now, or nullptr between gestures.
    const NoteGesture* currentGesture() const noexcept { return gesture.get(); }
    // What the painter draws from.
    PianoRollView view() const;

private:
    friend struct test::PianoRollProbe;
    friend class NoteGesture;
    friend class PianoRollPress;

    PianoRollToolbar toolbar;
    PianoRollNotes edited;
    PianoRollLane lane;
    PianoRollStepInput stepInput;
    PianoRollScroller scroller;
    int heldKey = -1; // the keyboard key held down and sounding, or -1
    PianoRollTool currentTool = PianoRollTool::Draw;
    std::unique_ptr<NoteGesture> gesture; // from a press on the grid or the lane to its release
    Song& song;
    std::shared_ptr<const Arrangement> shownSong; // the song as last shown: edits are made on it
    uint64_t clipId = 0;
    bool closed = false; // "X" was pressed: a closed piano roll edits nothing
    int clipStartQ = 0;
    int clipLengthQ = 4;
    juce::Rectangle<int> keyboardArea;
    juce::Rectangle<int> gridArea;
    int headerHeight = PianoRollGeometry::headerHeightFor (1);
    PianoRollPainter painter;

    // The song changed: the clip's notes and place as it holds them now. The
    // notes an undo or redo brings back come back selected. A change made on
    // another thread shows on the next message.
    void songChanged (const Song::Change& change) override;
    void handleAsyncUpdate() override;
    // Shows the song as it is now (the clip when it differs from what is shown).
    void followSong (bool selectBroughtBack);
    void showClip (const SongClip& clip, bool selectBroughtBack);
    // Performs an edit of the clip made on `base`: on the song shown, or, when
    // the song has moved on meanwhile and holds the clip as shown, on the song
    // as it is now. When the clip itself changed (or went) the edit is refused,
    // the user told and the clip shown as it is. Whether the edit was made.
    bool performOnClip (const std::function<bool (const std::shared_ptr<const Arrangement>& base)>& perform);
    void tell (const juce::String& title, const juce::String& text);
    // The running gesture stops where it is, its change not made a step.
    void endGesture();
    bool gestureHoldsEditKeys() const noexcept { return gesture != nullptr && gesture->holdsEditKeys(); }
    // The band of bar labels over the grid, where a click sets the step cursor.
    juce::Rectangle<int> rulerArea() const;
    void showLaneMenu();
    void preview (int pitch, int velocity);
    NoteGroupEdits::Limits limits() const;
    void selectOnly (const std::vector<MidiNote*>& notes);
    // Adds the notes and points as one undoable step and selects them.
    void addAsOneStep (const PianoRollNotes::Placed& placed);
    // Runs the change and makes it one undoable step on the song.
    template <typename Change>
    void editAsOneStep (Change&& change);
    void releaseHeldKey();
    // The notes as edited become the song's clip's, as one undoable step.
    void commit();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PianoRollComponent)
};
} // namespace brevora
