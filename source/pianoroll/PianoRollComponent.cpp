/*
 * Runs the piano roll for one clip: it lays out the parts, turns mouse and keys into edits, and
 * keeps its working copy in step with the song. Edits change `edited` first; commit then offers
 * the result to the song through performOnClip, which tries again when only other parts of the
 * song have changed. The song's changes come back through songChanged to followSong, which reloads
 * the clip only if it differs from the working copy. `shownSong` is the song version the roll was
 * last brought up to, and the base for the next edit. Painting goes through view, which gathers
 * the current state for the painter.
 */
#include "pianoroll/PianoRollComponent.h"
#include "pianoroll/PianoRollPress.h"

#include "engine/NoteNames.h"
#include "engine/SongCommands.h"

namespace brevora
{
namespace
{
    // The most quarters whose ticks still fit an int; clip lengths are held to this, so
    // clipLengthQ * TicksPerQuarter cannot overflow.
    constexpr int MaxClipQuarters = INT_MAX / PianoRollGeometry::TicksPerQuarter;
} // namespace

PianoRollComponent::PianoRollComponent (Song& songToEdit, uint64_t clipToEdit)
    : song (songToEdit)
    , shownSong (songToEdit.get())
    , clipId (clipToEdit)
{
    toolbar.addTo (*this);
    toolbar.closeButton.onClick = [this]
    {
        // Once set, commit and enterStepChord do nothing, so a closed roll no longer changes the
        // clip by either way.
        closed = true;
        setVisible (false);
        // A hidden piano roll is never shown again: let its frames go.
        painter.forgetFrames();
    };
    // The index is cast straight to the tool, so the buttons must stand in the order of the
    // PianoRollTool values.
    toolbar.tools.onChosen = [this] (size_t index) { setTool ((PianoRollTool) index); };
    toolbar.hearButton.onClick = [this]
    {
        // Turning the sound off while a key is held must end that key at once.
        if (!isPreviewOn())
            releaseHeldKey();
    };
    toolbar.quantizeButton.onClick = [this] { quantizeSelection(); };
    toolbar.velocityButton.onClick = [this] { showVelocityLane (toolbar.velocityButton.getToggleState()); };
    toolbar.laneButton.onClick = [this] { showLaneMenu(); };

    if (const auto* clip = shownSong->find (clipId))
        showClip (*clip, false);
    song.addListener (this);

    scroller.addTo (*this, *this);
    scroller.onZoom = [this]
    {
        updateScrollBars();
        repaint();
    };

    setWantsKeyboardFocus (true);
}

PianoRollComponent::~PianoRollComponent()
{
    // Listening ends before anything else is taken down, and a key still held gets its end call
    // while the callbacks exist.
    song.removeListener (this);
    releaseHeldKey();
    scroller.removeListener (*this);
}

//==============================================================================
void PianoRollComponent::setTool (PianoRollTool tool)
{
    currentTool = tool;
    toolbar.tools.setChosen ((size_t) tool);
}

void PianoRollComponent::eraseNote (MidiNote* note)
{
    // An address that is not in the working copy is ignored. Nothing is committed here; the caller
    // does that, as deleteSelection does through editAsOneStep.
    if (!edited.holds (note))
        return;
    // The gesture is asked while the note still exists. One that cannot go on is dropped without
    // end or cancel.
    if (gesture != nullptr && !gesture->survivesErase (note))
        gesture.reset();
    edited.erase (note);
    repaint();
}

//==============================================================================
void PianoRollComponent::songChanged (const Song::Change& change)
{
    // A change from another thread (a take committed while the host asks for
    // the state, a state from the host) shows on the next message.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }
    // Only undo and redo handled right here select what they bring back; a change that arrives by
    // the asynchronous route passes false.
    followSong (change.kind == Song::ChangeKind::undo || change.kind == Song::ChangeKind::redo);
}

void PianoRollComponent::handleAsyncUpdate() { followSong (false); }

void PianoRollComponent::followSong (bool selectBroughtBack)
{
    // The latest song, not the one a change brought: changes made on other
    // threads meanwhile may have come after it.
    auto now = song.get();
    // This points into the arrangement that `now` holds. It stays valid below because shownSong
    // takes that arrangement over.
    const auto* clip = now->find (clipId);
    // A clip that has gone takes the piano roll along: the editor hides it.
    if (clip == nullptr)
        return;
    const bool retimed = shownSong->settings.timing != now->settings.timing;
    shownSong = std::move (now);
    if (retimed)
        repaint(); // the bar lines and labels follow the meter
    // The roll's own commits come back here too. The working copy then equals the clip, so nothing
    // is reloaded and the note addresses in the selection stay good. The length is compared after
    // the same clamp as in showClip; otherwise a clip of length 0, shown as 1, would be reloaded
    // at each change.
    if (clip->record.notes != copyOfEditNotes() || clip->record.controls != copyOfEditControls() || clip->record.startQ != clipStartQ ||
        std::clamp (clip->record.lengthQ, 1, MaxClipQuarters) != clipLengthQ)
    {
        // showClip replaces the notes a gesture may be working on, so the gesture has to go first.
        endGesture();
        showClip (*clip, selectBroughtBack);
    }
}

void PianoRollComponent::showClip (const SongClip& clip, bool selectBroughtBack)
{
    clipStartQ = clip.record.startQ;
    // A clip without length would make every grid division meaningless:
    // show it one quarter long and leave the clip as it is.
    clipLengthQ = juce::jlimit (1, MaxClipQuarters, clip.record.lengthQ);
    stepInput.keepWithin (clipLengthQ * PianoRollGeometry::TicksPerQuarter);

    // Taken before the replacement, because the comparison below needs the notes as they were
    // shown until now.
    const auto before = copyOfEditNotes();
    edited.replace (clip.record.notes, clip.record.controls);
    if (selectBroughtBack)
    {
        // The notes the step brings back (those that were not there before it)
        // come back selected: an undone delete or move shows what it restored.
        auto gone = before;
        std::vector<MidiNote*> broughtBack;
        for (const auto& n : edited.notes)
        {
            // Notes are matched by value, and each match is used up, so duplicates are counted: if
            // two equal notes become three, exactly one is selected.
            if (const auto it = std::find (gone.begin(), gone.end(), *n); it != gone.end())
                gone.erase (it);
            else
                broughtBack.push_back (n.get());
        }
        selectOnly (broughtBack);
    }
    // The clip's length may have changed, and the layout also updates the scroll bars that depend
    // on it.
    resized();
    repaint();
}

// Drops the gesture without calling end or cancel, so this neither commits nor restores what it
// has done so far.
void PianoRollComponent::endGesture() { gesture.reset(); }

bool PianoRollComponent::undoEdit()
{
    endGesture();
    return song.undo();
}

bool PianoRollComponent::redoEdit()
{
    endGesture();
    return song.redo();
}

void PianoRollComponent::commit()
{
    if (closed)
        return;
    // Notes and controls are copied once, outside the lambda, so each try in performOnClip writes
    // the same content to whichever base it is given.
    const auto notes = copyOfEditNotes();
    const auto controls = copyOfEditControls();
    performOnClip (
        [&] (const std::shared_ptr<const Arrangement>& base)
        {
            // A clip whose controllers stay as they were takes its notes the
            // way it always has.
            const auto* clip = base->find (clipId);
            if (clip != nullptr && clip->record.controls == controls)
                return SongCommands (song, base).replaceClipNotes (clipId, notes);
            return SongCommands (song, base).replaceClipContent (clipId, notes, controls);
        });
}

// Runs `perform` against the song version the roll shows and returns whether it was accepted.
// `perform` can be called several times, so it must build its edit from the base it receives and
// not from shownSong.
bool PianoRollComponent::performOnClip (const std::function<bool (const std::shared_ptr<const Arrangement>& base)>& perform)
{
    // Each try that the song refuses as made on an old version finds a newer
    // one; a song changing this fast on other threads gets a few tries.
    for (int tries = 0; tries < 8; ++tries)
    {
        // Holding a pointer of its own keeps this version alive and unchanged for the comparisons
        // below, even if a successful edit has songChanged replace shownSong.
        const auto base = shownSong;
        if (perform (base))
            return true;
        auto now = song.get();
        // With the version unchanged, another try would only get the same answer.
        if (now->version == base->version)
            return false; // refused for what it is: nothing to change, no room
        const auto* shown = base->find (clipId);
        const auto* clip = now->find (clipId);
        // The same address means the clip is unchanged, which spares the comparison of records. A
        // clip that is gone or has other content ends the tries, since this edit was made for the
        // old content.
        if (shown == nullptr || clip == nullptr || (shown != clip && shown->record != clip->record))
            break;
        // Only the rest of the song moved on: the edit goes on it as it is now.
        const bool retimed = base->settings.timing != now->settings.timing;
        shownSong = std::move (now);
        if (retimed)
            repaint();
    }
    tell ("Edit Refused",
          "The clip changed meanwhile (a recording, or a state from the host), so the edit was not made. The piano roll shows the clip as "
          "it is now.");
    // Reached when the clip changed or the tries ran out. The working copy still holds the refused
    // edit, and this replaces it with the song's clip.
    followSong (false);
    return false;
}

void PianoRollComponent::tell (const juce::String& title, const juce::String& text)
{
    if (onNotice)
        onNotice (title, text);
}

//==============================================================================
void PianoRollComponent::resized()
{
    // The order matters: the header's height comes from the tool strip, the keyboard and grid
    // areas build on it, and the scroll bars are placed and updated from the finished grid area.
    const int w = getWidth(), h = getHeight();
    const auto strip = PianoRollGeometry::toolStripFor (w);
    headerHeight = strip.headerHeight();
    // The velocity lane, when shown, takes the bottom of the note grid.
    const int laneHeight = isVelocityLaneShown() ? VelocityLaneHeight : 0;
    keyboardArea = PianoRollGeometry::keyboardAreaFor (headerHeight, h - laneHeight);
    gridArea = PianoRollGeometry::gridAreaFor (headerHeight, w, h - laneHeight);
    // Hidden, the lane gets an empty rectangle. That contains no point, so mouseDown needs no
    // separate test for whether the lane is shown.
    lane.area =
        laneHeight > 0
            ? juce::Rectangle<int> (PianoRollGeometry::KeyboardWidth, h - laneHeight, w - PianoRollGeometry::KeyboardWidth, laneHeight)
            : juce::Rectangle<int>();

    // The title's row: the title, and the close button at its right end; the
    // tool strip under it.
    toolbar.place (w, strip);
    scroller.place (gridArea);
    updateScrollBars();
}

void PianoRollComponent::updateScrollBars() { scroller.updateBars (gridArea, clipLengthQ); }

void PianoRollComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    scroller.barMoved (gridArea, clipLengthQ, bar, newRangeStart);
    repaint();
}

void PianoRollComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    scroller.wheelMoved (gridArea, clipLengthQ, e.x, e.mods, wheel.deltaY);
    repaint();
}

//==============================================================================
void PianoRollComponent::preview (int pitch, int velocity)
{
    // Pitches outside the MIDI range of 0 to 127 stay silent. The length is passed along, so no
    // end call follows, unlike for a held key.
    if (isPreviewOn() && onPreview != nullptr && pitch >= 0 && pitch <= 127)
        onPreview (pitch, velocity, PreviewSeconds);
}

void PianoRollComponent::releaseHeldKey()
{
    // heldKey is -1 when no key sounds, so this can be called at any time and ends a key only
    // once.
    if (heldKey >= 0 && onPreviewEnd != nullptr)
        onPreviewEnd (heldKey);
    heldKey = -1;
}

void PianoRollComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    // A press that starts no gesture leaves a running one be.
    const auto start = [this] (std::unique_ptr<NoteGesture> started)
    {
        if (started != nullptr)
            gesture = std::move (started);
    };

    if (lane.area.contains (p))
    {
        start (lane.showsVelocities() ? PianoRollPress::onVelocityLane (*this, e) : PianoRollPress::onControllerLane (*this, e));
        return;
    }

    // A key of the keyboard sounds while it is held.
    if (keyboardArea.contains (p))
    {
        // A key still sounding is ended first, because heldKey remembers a single pitch.
        releaseHeldKey();
        const int pitch = yToPitch (p.y);
        if (pitch >= 0 && isPreviewOn() && onPreview != nullptr)
        {
            heldKey = pitch;
            // No length is given here; the sound ends when releaseHeldKey reports the pitch in
            // heldKey, at the latest on the release of the mouse.
            onPreview (pitch, 100, 0.0);
        }
        return;
    }

    if (gridArea.contains (p))
        start (PianoRollPress::onGrid (*this, e));
    else if (rulerArea().contains (p))
        setStepCursor (snapTicksToGrid (geometry().exactTickAt (p.x)));
}

void PianoRollComponent::mouseDrag (const juce::MouseEvent& e)
{
    // If the tool has changed to one the gesture does not follow, drags are skipped, but the
    // gesture stays and its end still comes with the release.
    if (gesture != nullptr && gesture->followsTool (currentTool))
        gesture->dragWithKeys (e.getPosition(), e.mods);
}

void PianoRollComponent::mouseMove (const juce::MouseEvent& e)
{
    // The value under the pointer shows beside it in a controller lane.
    if (lane.pointerAt (e.getPosition()))
        repaint();
}

void PianoRollComponent::mouseExit (const juce::MouseEvent&)
{
    if (lane.pointerAt (std::nullopt))
        repaint();
}

void PianoRollComponent::mouseUp (const juce::MouseEvent&)
{
    releaseHeldKey();
    // Off the roll before it ends: what its step sets off finds no gesture running.
    if (const auto ending = std::move (gesture))
        ending->end();
}

// The order of the tests sets what works during a gesture: undo, redo and Esc do, Delete is taken
// without effect, and the rest is refused if the gesture holds the edit keys. Returning false
// leaves the key for other components.
bool PianoRollComponent::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    const auto mods = key.getModifiers();
    const bool isZ = code == 'Z' || code == 'z';

    if (mods.isCommandDown() && isZ)
    {
        if (mods.isShiftDown())
            redoEdit();
        else
            undoEdit();
        return true;
    }
    if (mods.isCommandDown() && (code == 'Y' || code == 'y'))
    {
        redoEdit();
        return true;
    }
    if (code == juce::KeyPress::escapeKey)
    {
        // Esc calls off a running gesture first, then lets a selection go,
        // then closes, as the X does.
        if (const auto called = std::move (gesture))
            called->cancel();
        else if (edited.anySelected())
        {
            selectOnly ({});
            ControlLaneEdits::selectNone (edited.controls);
            repaint();
        }
        else
        {
            toolbar.closeButton.triggerClick();
        }
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
        // The key counts as used even when nothing is deleted, so it does not go on to a parent
        // component.
        if (!gestureHoldsEditKeys())
            deleteSelection();
        return true;
    }

    if (gestureHoldsEditKeys())
        return false;

    if (mods.isCommandDown() && !mods.isAltDown())
    {
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
        {
            case 'A':
                return selectAllNotes();
            case 'C':
                return copySelection();
            case 'X':
                return cutSelection();
            case 'V':
                return pasteNotes();
            case 'D':
                return duplicateSelection();
            default:
                break;
        }
        // Other command combinations stop here; otherwise Command with an arrow key would nudge
        // the notes below.
        return false;
    }

    const int octave = mods.isShiftDown() ? 12 : 1;
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int steps = code == juce::KeyPress::leftKey ? -1 : 1;
        // nudgeSelection returns true whenever notes are selected, even if a limit keeps them in
        // place, so the step cursor moves only when there are none.
        if (!nudgeSelection (steps, 0))
            moveStepCursor (steps);
        return true;
    }
    if (code == juce::KeyPress::upKey)
        return nudgeSelection (0, octave);
    if (code == juce::KeyPress::downKey)
        return nudgeSelection (0, -octave);
    if ((code == 'q' || code == 'Q') && !mods.isAnyModifierKeyDown())
        return quantizeSelection();

    return false;
}

NoteGroupEdits::Limits PianoRollComponent::limits() const
{
    // The current grid is the step, so a group stopped by the clip's edge moves by whole grid
    // steps. The limits must be asked for again after a change of grid.
    return {
        clipLengthQ * PianoRollGeometry::TicksPerQuarter, PianoRollGeometry::LowestPitch, PianoRollGeometry::HighestPitch, getGridTicks()
    };
}

void PianoRollComponent::selectOnly (const std::vector<MidiNote*>& notes)
{
    edited.selectOnly (notes);
    repaint();
}

template <typename Change>
void PianoRollComponent::editAsOneStep (Change&& change)
{
    // The state before is kept as values, not addresses, so the comparison still works after
    // `change` has erased notes. A change without effect makes no undo step.
    auto before = copyOfEditNotes();
    auto controlsBefore = copyOfEditControls();
    change();
    if (before != copyOfEditNotes() || controlsBefore != copyOfEditControls())
        commit();
    repaint();
}

bool PianoRollComponent::selectAllNotes()
{
    if (edited.notes.empty())
        return false;
    selectOnly (edited.all());
    return true;
}

bool PianoRollComponent::deleteSelection()
{
    if (!edited.anySelected())
        return false;
    // A copy of the list, because eraseNote takes notes out of the working copy while the loop
    // runs.
    const auto group = selectedGroup();
    editAsOneStep (
        [&]
        {
            for (auto* n : group)
                eraseNote (n);
            ControlLaneEdits::eraseSelected (edited.controls);
        });
    selectOnly ({});
    return true;
}

bool PianoRollComponent::nudgeSelection (int gridSteps, int semitones)
{
    const auto group = selectedGroup();
    if (group.empty())
        return false;
    editAsOneStep (
        [&]
        {
            // On a grid of 240, one step to the left asks for -240. If the group's first note
            // starts at 100, no whole step fits and the group stays where it is.
            const auto shift = NoteGroupEdits::clampShift (group, { gridSteps * getGridTicks(), semitones }, limits());
            NoteGroupEdits::applyShift (group, shift);
        });
    // Only a move in pitch is heard, and only by one note however large the group is.
    if (semitones != 0 && edited.selectedNote != nullptr)
        preview (edited.selectedNote->pitch, edited.selectedNote->velocity);
    return true;
}

bool PianoRollComponent::quantizeSelection()
{
    const auto group = selectedGroup();
    if (group.empty())
        return false;
    editAsOneStep ([&]
                   { NoteGroupEdits::quantize (group, getGridTicks(), toolbar.quantizeStrength(), toolbar.quantizesEnds(), limits()); });
    // The command counts as done even if each note was already on the grid; editAsOneStep then
    // commits nothing.
    return true;
}

bool PianoRollComponent::copySelection() { return edited.copySelection(); }

// If nothing could be copied, nothing is deleted.
bool PianoRollComponent::cutSelection() { return copySelection() && deleteSelection(); }

bool PianoRollComponent::pasteNotes()
{
    if (!edited.hasCopies())
        return false;

    int at = 0;
    // The playhead counts from the start of the song, so the clip's start is taken off: at quarter
    // 10 in a clip starting at 8, the paste goes 2 quarters in. Without a playhead, -1 fails the
    // test below.
    const double playheadTicks = getPlayheadQ != nullptr ? (getPlayheadQ() - clipStartQ) * PianoRollGeometry::TicksPerQuarter : -1.0;
    // The playhead comes first if it lies inside the clip, then the end of the selection, then the
    // clip's start.
    if (playheadTicks >= 0.0 && playheadTicks < limits().clipTicks)
        at = snapTicksToGrid ((int) playheadTicks);
    else if (edited.anySelected())
        at = edited.selectionSpan (getGridTicks()).end;
    addAsOneStep (edited.copiesAt (at, limits()));
    return true;
}

bool PianoRollComponent::duplicateSelection()
{
    if (!edited.anySelected())
        return false;
    // The copies begin where the selection ends and become the new selection, so doing this again
    // carries the pattern on. The notes kept for pasting are not touched.
    addAsOneStep (edited.selectionAt (edited.selectionSpan (getGridTicks()).end, limits()));
    return true;
}

void PianoRollComponent::addAsOneStep (const PianoRollNotes::Placed& placed)
{
    // With nothing to add, the present selection is kept instead of being emptied.
    if (placed.notes.empty() && placed.controls.empty())
        return;
    std::vector<MidiNote*> added;
    editAsOneStep ([&] { added = edited.add (placed.notes, placed.controls); });
    selectOnly (added);
}

//==============================================================================
void PianoRollComponent::showVelocityLane (bool shouldShow)
{
    // Points out of sight are not kept selected: Delete would take them unseen.
    if (!shouldShow)
        ControlLaneEdits::selectNone (edited.controls);
    // Without a notification the button's onClick, which calls this method, does not run again.
    // The layout follows because the lane takes its height from the grid.
    toolbar.velocityButton.setToggleState (shouldShow, juce::dontSendNotification);
    resized();
    repaint();
}

void PianoRollComponent::showLane (int laneToShow)
{
    if (lane.show (laneToShow))
    {
        // A gesture begun in the lane shown before must not go on with another controller's
        // values.
        endGesture();
        // Points of a lane out of sight are not kept selected.
        ControlLaneEdits::selectNone (edited.controls);
    }
    toolbar.laneButton.setButtonText (laneMenuText (lane.shown()));
    // Choosing a lane also opens the lane area if it was hidden.
    showVelocityLane (true);
}

void PianoRollComponent::showLaneMenu()
{
    // The menu answers later, when the piano roll may be gone; the safe pointer is null by then.
    // An id of 0 means the menu was closed without a choice.
    juce::Component::SafePointer<PianoRollComponent> safe (this);
    laneMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&toolbar.laneButton),
                              [safe] (int id)
                              {
                                  if (safe != nullptr && id != 0)
                                      safe->showLane (laneOfMenuId (id));
                              });
}

//==============================================================================
void PianoRollComponent::visibilityChanged()
{
    if (onVisibilityChanged)
        onVisibilityChanged();
}

juce::Rectangle<int> PianoRollComponent::rulerArea() const
{
    // The strip of bar labels directly above the grid, where a press sets the step cursor.
    return { gridArea.getX(), gridArea.getY() - PianoRollGeometry::BarLabelHeight, gridArea.getWidth(), PianoRollGeometry::BarLabelHeight };
}

void PianoRollComponent::setStepCursor (int tick)
{
    if (stepInput.setCursor (tick, clipLengthQ * PianoRollGeometry::TicksPerQuarter))
        repaint();
}

void PianoRollComponent::moveStepCursor (int gridSteps)
{
    if (stepInput.moveCursor (gridSteps, getGridTicks(), clipLengthQ * PianoRollGeometry::TicksPerQuarter))
        repaint();
}

bool PianoRollComponent::enterStepChord (const StepChords::Chord& chord)
{
    // Step input is refused in a closed roll, for an empty chord and during playback.
    if (closed || chord.empty() || (isPlaying && isPlaying()))
        return false;

    endGesture();
    const int step = getGridTicks();
    const auto notes = copyOfEditNotes();
    bool pastTheEnd = false;
    const bool entered = performOnClip (
        [&] (const std::shared_ptr<const Arrangement>& base)
        {
            // The entry is worked out again for each try, because the room for the clip to grow
            // depends on the arrangement in `base`.
            auto entry = stepInput.chordEntry (*base, clipId, notes, chord, step);
            pastTheEnd = entry.pastTheEnd;
            // Without an edit this fails like a refusal, and pastTheEnd tells the code below
            // whether that was for lack of room.
            return entry.edit.has_value() && song.perform (*entry.edit);
        });
    if (!entered)
    {
        if (pastTheEnd)
            tell ("Step Input Refused",
                  "The chord would reach past the clip's end, and the clip cannot grow there (another clip or the timeline's end is in the "
                  "way).");
        return false;
    }
    // The new notes come in through songChanged, none of them selected.
    stepInput.chordEntered (step);
    repaint();
    return true;
}

//==============================================================================
juce::String PianoRollComponent::getTitle() const { return PianoRollPainter::title (shownSong->settings.timing, clipStartQ, clipLengthQ); }

juce::String PianoRollComponent::getBarLabel (int bar) const
{
    return PianoRollPainter::barLabel (shownSong->settings.timing, clipStartQ, bar);
}

juce::String PianoRollComponent::keyName (int pitch) { return NoteNames::of (pitch); }

// Collects what the painter needs at this moment. Notes, selection and controls are passed as
// pointers into the working copy, so a view is good only until that next changes and must not be
// kept.
PianoRollView PianoRollComponent::view() const
{
    PianoRollView v;
    v.width = getWidth();
    v.height = getHeight();
    v.geometry = geometry();
    v.keyboardArea = keyboardArea;
    v.velocityLane = lane.area;
    v.shownLane = lane.shown();
    v.controls = &edited.controls;
    v.laneGeometry = laneGeometry();
    v.laneLabel = lane.label();
    v.headerHeight = headerHeight;
    // The title ends 20 pixels before the close button; in a very narrow window the width stops at
    // 0.
    v.titleWidth = std::max (0, toolbar.closeButton.getX() - 20);
    v.clipStartQ = clipStartQ;
    v.timing = shownSong->settings.timing;
    v.gridTicks = getGridTicks();
    v.notes = &edited.notes;
    v.selectedNote = edited.selectedNote;
    v.selection = &edited.selection;
    if (gesture != nullptr)
    {
        v.notesMoving = gesture->movesNotes();
        v.pendingNote = gesture->pendingNote();
        v.band = gesture->band();
        if (const auto r = gesture->readout())
        {
            v.readoutAt = r->at;
            v.readoutValue = r->value;
            v.showsReadout = true;
        }
    }
    // The value of a running gesture goes before the one under the resting pointer, so at most one
    // readout is shown. The velocity lane has none for the resting pointer.
    if (const auto pointer = lane.pointer(); !v.showsReadout && pointer.has_value() && !lane.showsVelocities() && !lane.area.isEmpty())
    {
        v.readoutAt = *pointer;
        v.readoutValue = v.laneGeometry.valueAt (pointer->y);
        v.showsReadout = true;
    }
    v.playheadX = playheadX();
    v.stepCursorX = stepCursorX();
    return v;
}

void PianoRollComponent::paint (juce::Graphics& g) { painter.paint (g, view()); }

void PianoRollComponent::paintKeyboard (juce::Graphics& g) { painter.paintKeyboard (g, view()); }

void PianoRollComponent::paintGrid (juce::Graphics& g) { painter.paintGrid (g, view()); }

void PianoRollComponent::paintNotes (juce::Image::BitmapData& pixels, float scale) { painter.paintNotes (pixels, scale, view()); }

void PianoRollComponent::paintPendingNote (juce::Graphics& g) { PianoRollPainter::paintPendingNote (g, view()); }

void PianoRollComponent::paintControllerLane (juce::Image::BitmapData& pixels, float scale)
{
    painter.paintControllerLane (pixels, scale, view());
}

std::optional<float> PianoRollComponent::playheadX() const
{
    // There is a playhead only while playing; pasteNotes, in contrast, uses the position when
    // stopped too.
    if (!isPlaying || !isPlaying() || !getPlayheadQ)
        return std::nullopt;
    const double ticks = (getPlayheadQ() - clipStartQ) * PianoRollGeometry::TicksPerQuarter;
    // Written as a negation so that a position that is not a number is refused too. The length is
    // turned into a double before the multiplication.
    if (!(ticks >= 0.0 && ticks <= (double) clipLengthQ * PianoRollGeometry::TicksPerQuarter))
        return std::nullopt;
    const auto geo = geometry();
    // With the grid at x = 60, 960 ticks at 0.1 pixels each and a scroll of 30, the line is at 60
    // + 96 - 30 = 126.
    const float x = (float) gridArea.getX() + (float) ticks * geo.pixelsPerTick() - geo.scrollX;
    // A position scrolled out of sight gives no line, which would otherwise run over the keyboard
    // or past the grid.
    if (x < (float) gridArea.getX() || x > (float) gridArea.getRight())
        return std::nullopt;
    return x;
}
} // namespace brevora
