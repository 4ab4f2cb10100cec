#include "pianoroll/PianoRollComponent.h"
#include "look/Palette.h"
#include "pianoroll/BandSelectGesture.h"
#include "pianoroll/DrawNoteGesture.h"
#include "pianoroll/MoveNotesGesture.h"
#include "pianoroll/ResizeNotesGesture.h"

#include "engine/NoteNames.h"
#include "engine/SongCommands.h"

namespace brevora
{
namespace
{
    constexpr int MaxClipQuarters = INT_MAX / PianoRollGeometry::TicksPerQuarter;

    const juce::Colour toolColour = Palette::button;
    const juce::Colour toolOnColour = Palette::buttonOn;
} // namespace

PianoRollComponent::PianoRollComponent (Song& songToEdit, uint64_t clipToEdit)
    : tools ({ { "Draw", "Draw: click or drag on the grid to add a note" },
               { "Select", "Select: click a note, drag a band or Shift+click; drag to move, arrows to nudge" },
               { "Resize", "Resize: drag a note's right end to change its length" },
               { "Erase", "Erase: click a note to remove it" } })
    , song (songToEdit)
    , shownSong (songToEdit.get())
    , clipId (clipToEdit)
{
    addAndMakeVisible (closeButton);
    tools.addTo (*this);
    for (juce::Component* c : { (juce::Component*) &hearButton,
                                (juce::Component*) &quantizeButton,
                                (juce::Component*) &strengthBox,
                                (juce::Component*) &endsButton,
                                (juce::Component*) &velocityButton,
                                (juce::Component*) &laneButton })
        addAndMakeVisible (c);
    grid.addTo (*this);

    closeButton.onClick = [this]
    {
        closed = true;
        setVisible (false);
        // A hidden piano roll is never shown again: let its frames go.
        painter.forgetFrames();
    };
    closeButton.setTooltip ("Close the piano roll and keep the notes (Esc)");
    grid.menu().setTooltip ("The grid notes snap to; lines show it on the grid");
    tools.onChosen = [this] (size_t index) { setTool ((PianoRollTool) index); };

    if (const auto* clip = shownSong->find (clipId))
        showClip (*clip, false);
    song.addListener (this);

    hearButton.setClickingTogglesState (true);
    hearButton.setToggleState (true, juce::dontSendNotification);
    hearButton.setColour (juce::TextButton::buttonColourId, toolColour);
    hearButton.setColour (juce::TextButton::buttonOnColourId, toolOnColour);
    hearButton.setTooltip ("Hear the notes you draw, select, move or click on the keyboard");
    hearButton.onClick = [this]
    {
        if (!isPreviewOn())
            releaseHeldKey();
    };
    quantizeButton.setColour (juce::TextButton::buttonColourId, toolColour);
    quantizeButton.setTooltip ("Move the selected notes' starts toward the grid (Q)");
    quantizeButton.onClick = [this] { quantizeSelection(); };
    strengthBox.addItem ("100%", 1);
    strengthBox.addItem ("50%", 2);
    strengthBox.setSelectedId (1, juce::dontSendNotification);
    strengthBox.setTooltip ("How far quantize moves a note toward the grid");
    endsButton.setTooltip ("Quantize the notes' ends too");
    velocityButton.setClickingTogglesState (true);
    velocityButton.setColour (juce::TextButton::buttonColourId, toolColour);
    velocityButton.setColour (juce::TextButton::buttonOnColourId, toolOnColour);
    velocityButton.setTooltip ("Show the velocity lane: drag a bar to set a velocity, drag with the right button (or Alt) to draw a ramp");
    velocityButton.onClick = [this] { showVelocityLane (velocityButton.getToggleState()); };
    laneButton.setColour (juce::TextButton::buttonColourId, toolColour);
    laneButton.setTooltip ("What the lane under the notes shows: velocity, pitch bend, pressure or a controller (CC)");
    laneButton.onClick = [this] { showLaneMenu(); };
    endsButton.setColour (juce::ToggleButton::textColourId, Palette::text);
    closeButton.setColour (juce::TextButton::buttonColourId, Palette::danger);

    for (auto* bar : { &verticalScrollBar, &horizontalScrollBar })
    {
        addAndMakeVisible (bar);
        bar->addListener (this);
        bar->setAutoHide (false);
    }

    addAndMakeVisible (verticalZoomSlider);
    addAndMakeVisible (horizontalZoomSlider);
    verticalZoomSlider.setSliderStyle (juce::Slider::LinearVertical);
    horizontalZoomSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    for (auto* s : { &verticalZoomSlider, &horizontalZoomSlider })
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    verticalZoomSlider.setRange (0.5, 3.0, 0.01);
    horizontalZoomSlider.setRange (0.5, 5.0, 0.01);
    verticalZoomSlider.setValue (zoomY, juce::dontSendNotification);
    horizontalZoomSlider.setValue (zoomX, juce::dontSendNotification);
    verticalZoomSlider.onValueChange = [this]
    {
        zoomY = (float) verticalZoomSlider.getValue();
        updateScrollBars();
        repaint();
    };
    horizontalZoomSlider.onValueChange = [this]
    {
        zoomX = (float) horizontalZoomSlider.getValue();
        updateScrollBars();
        repaint();
    };

    setWantsKeyboardFocus (true);
}

PianoRollComponent::~PianoRollComponent()
{
    song.removeListener (this);
    releaseHeldKey();
    verticalScrollBar.removeListener (this);
    horizontalScrollBar.removeListener (this);
}

//==============================================================================
PianoRollGeometry PianoRollComponent::geometry() const
{
    PianoRollGeometry geo;
    geo.gridArea = gridArea;
    geo.clipLengthQ = clipLengthQ;
    geo.scrollX = scrollX;
    geo.scrollY = scrollY;
    geo.zoomX = zoomX;
    geo.zoomY = zoomY;
    return geo;
}

void PianoRollComponent::setTool (PianoRollTool tool)
{
    currentTool = tool;
    tools.setChosen ((size_t) tool);
}

int PianoRollComponent::getGridTicks() const { return grid.ticks(); }

int PianoRollComponent::snapTicksToGrid (int ticks) const { return grid.snap (ticks); }

int PianoRollComponent::yToPitch (int y) const { return geometry().yToPitch (y); }

int PianoRollComponent::xToTick (int x) const { return geometry().xToTick (x); }

MidiNote* PianoRollComponent::noteAt (juce::Point<int> p) const { return PianoRollGeometry::firstNoteAt (geometry(), editNotes, p); }

void PianoRollComponent::eraseNote (MidiNote* note)
{
    const auto it = std::find_if (editNotes.begin(), editNotes.end(), [note] (const auto& n) { return n.get() == note; });
    if (it == editNotes.end())
        return;
    if (selectedNote == note)
        selectedNote = nullptr;
    selection.erase (std::remove (selection.begin(), selection.end(), note), selection.end());
    if (gesture != nullptr && !gesture->survivesErase (note))
        gesture.reset();
    editNotes.erase (it);
    repaint();
}

//==============================================================================
std::vector<MidiNote> PianoRollComponent::copyOfEditNotes() const
{
    std::vector<MidiNote> notes;
    notes.reserve (editNotes.size());
    for (const auto& n : editNotes)
        notes.push_back (*n);
    return notes;
}

void PianoRollComponent::replaceEditNotes (const std::vector<MidiNote>& notes)
{
    selection.clear(); // the notes it points to go
    editNotes.clear();
    editNotes.reserve (notes.size());
    for (const auto& n : notes)
        editNotes.push_back (std::make_unique<MidiNote> (n));
}

void PianoRollComponent::songChanged (const Song::Change& change)
{
    // A change from another thread (a take committed while the host asks for
    // the state, a state from the host) shows on the next message.
    if (!juce::MessageManager::existsAndIsCurrentThread())
    {
        triggerAsyncUpdate();
        return;
    }
    followSong (change.kind == Song::ChangeKind::undo || change.kind == Song::ChangeKind::redo);
}

void PianoRollComponent::handleAsyncUpdate() { followSong (false); }

void PianoRollComponent::followSong (bool selectBroughtBack)
{
    // The latest song, not the one a change brought: changes made on other
    // threads meanwhile may have come after it.
    auto now = song.get();
    const auto* clip = now->find (clipId);
    // A clip that has gone takes the piano roll along: the editor hides it.
    if (clip == nullptr)
        return;
    const bool retimed = shownSong->settings.timing != now->settings.timing;
    shownSong = std::move (now);
    if (retimed)
        repaint(); // the bar lines and labels follow the meter
    if (clip->record.notes != copyOfEditNotes() || clip->record.controls != copyOfEditControls() || clip->record.startQ != clipStartQ ||
        std::clamp (clip->record.lengthQ, 1, MaxClipQuarters) != clipLengthQ)
    {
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
    // A shorter clip takes the step cursor along: it stays inside the clip.
    stepCursor = std::min (stepCursor, clipLengthQ * PianoRollGeometry::TicksPerQuarter);

    const auto before = copyOfEditNotes();
    selectedNote = nullptr;
    replaceEditNotes (clip.record.notes);
    editControls = ControlLaneEdits::pointsOf (clip.record.controls);
    if (selectBroughtBack)
    {
        // The notes the step brings back (those that were not there before it)
        // come back selected: an undone delete or move shows what it restored.
        auto gone = before;
        std::vector<MidiNote*> broughtBack;
        for (const auto& n : editNotes)
        {
            if (const auto it = std::find (gone.begin(), gone.end(), *n); it != gone.end())
                gone.erase (it);
            else
                broughtBack.push_back (n.get());
        }
        selectOnly (broughtBack);
    }
    resized();
    repaint();
}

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

bool PianoRollComponent::performOnClip (const std::function<bool (const std::shared_ptr<const Arrangement>& base)>& perform)
{
    // Each try that the song refuses as made on an old version finds a newer
    // one; a song changing this fast on other threads gets a few tries.
    for (int tries = 0; tries < 8; ++tries)
    {
        const auto base = shownSong;
        if (perform (base))
            return true;
        auto now = song.get();
        if (now->version == base->version)
            return false; // refused for what it is: nothing to change, no room
        const auto* shown = base->find (clipId);
        const auto* clip = now->find (clipId);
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
    const int w = getWidth(), h = getHeight();
    const auto strip = PianoRollGeometry::toolStripFor (w);
    headerHeight = strip.headerHeight();
    // The velocity lane, when shown, takes the bottom of the note grid.
    const int lane = isVelocityLaneShown() ? VelocityLaneHeight : 0;
    keyboardArea = PianoRollGeometry::keyboardAreaFor (headerHeight, h - lane);
    gridArea = PianoRollGeometry::gridAreaFor (headerHeight, w, h - lane);
    velocityLane = lane > 0 ? juce::Rectangle<int> (PianoRollGeometry::KeyboardWidth, h - lane, w - PianoRollGeometry::KeyboardWidth, lane)
                            : juce::Rectangle<int>();

    // The title's row: the title, and the close button at its right end.
    closeButton.setBounds (w - 42, 2, 34, 26);
    for (size_t t = 0; t < tools.size(); ++t)
        tools.button (t).setBounds (strip.bounds[PianoRollGeometry::drawTool + t]);
    grid.setBounds (strip.bounds[PianoRollGeometry::gridLabelTool], strip.bounds[PianoRollGeometry::gridMenuTool]);
    juce::Component* others[] = { &hearButton, &quantizeButton, &strengthBox, &endsButton, &velocityButton, &laneButton };
    for (size_t t = 0; t < std::size (others); ++t)
        others[t]->setBounds (strip.bounds[PianoRollGeometry::hearTool + t]);

    verticalScrollBar.setBounds (gridArea.getRight() - 14, gridArea.getY(), 14, gridArea.getHeight() - 14);
    horizontalScrollBar.setBounds (gridArea.getX(), gridArea.getBottom() - 14, gridArea.getWidth() - 14, 14);
    // Above the horizontal one, which lies along the bottom: they never cross.
    verticalZoomSlider.setBounds (gridArea.getRight() - 39, gridArea.getBottom() - 115, 14, 70);
    horizontalZoomSlider.setBounds (gridArea.getRight() - 95, gridArea.getBottom() - 39, 70, 14);

    updateScrollBars();
}

void PianoRollComponent::updateScrollBars()
{
    const auto geo = geometry();
    scrollY = geo.clampScrollY (scrollY);
    verticalScrollBar.setRangeLimits (0.0, (double) geo.contentHeight(), juce::sendNotificationAsync);
    verticalScrollBar.setCurrentRange ((double) scrollY, (double) gridArea.getHeight(), juce::sendNotificationAsync);
    verticalScrollBar.setSingleStepSize ((double) geo.rowHeight());

    scrollX = geo.clampScrollX (scrollX);
    horizontalScrollBar.setRangeLimits (0.0, (double) geo.contentWidth(), juce::sendNotificationAsync);
    horizontalScrollBar.setCurrentRange ((double) scrollX, (double) gridArea.getWidth(), juce::sendNotificationAsync);
    horizontalScrollBar.setSingleStepSize ((double) (gridArea.getWidth() / 16));
}

void PianoRollComponent::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    const auto geo = geometry();
    if (bar == &verticalScrollBar)
        scrollY = geo.clampScrollY ((float) newRangeStart);
    else if (bar == &horizontalScrollBar)
        scrollX = geo.clampScrollX ((float) newRangeStart);
    repaint();
}

void PianoRollComponent::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const float d = wheel.deltaY;
    if (e.mods.isCommandDown())
    {
        // The tick under the pointer stays under it.
        const auto geo = geometry();
        const float pointer = juce::jlimit ((float) gridArea.getX(), (float) gridArea.getRight(), (float) e.x);
        const float tick = (pointer - (float) gridArea.getX() + scrollX) / geo.pixelsPerTick();
        // A notch of the wheel (about 0.2) is one step of a quarter more or less.
        zoomX = juce::jlimit (0.5f, 5.0f, zoomX * std::pow (1.25f, d * 5.0f));
        horizontalZoomSlider.setValue (zoomX, juce::dontSendNotification);
        scrollX = tick * geometry().pixelsPerTick() - (pointer - (float) gridArea.getX());
    }
    else if (e.mods.isShiftDown())
    {
        scrollX -= d * 50.0f;
    }
    else if (e.mods.isAltDown())
    {
        zoomY = juce::jlimit (0.5f, 3.0f, zoomY + d * 0.1f);
        verticalZoomSlider.setValue (zoomY, juce::dontSendNotification);
    }
    else
    {
        scrollY -= d * 50.0f;
    }
    updateScrollBars();
    repaint();
}

//==============================================================================
void PianoRollComponent::preview (int pitch, int velocity)
{
    if (isPreviewOn() && onPreview != nullptr && pitch >= 0 && pitch <= 127)
        onPreview (pitch, velocity, PreviewSeconds);
}

void PianoRollComponent::releaseHeldKey()
{
    if (heldKey >= 0 && onPreviewEnd != nullptr)
        onPreviewEnd (heldKey);
    heldKey = -1;
}

void PianoRollComponent::mouseDown (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();

    if (velocityLane.contains (p))
    {
        if (shownLane == VelocityLane)
            pressVelocityLane (e);
        else
            pressControllerLane (e);
        return;
    }

    // A key of the keyboard sounds while it is held.
    if (keyboardArea.contains (p))
    {
        releaseHeldKey();
        const int pitch = yToPitch (p.y);
        if (pitch >= 0 && isPreviewOn() && onPreview != nullptr)
        {
            heldKey = pitch;
            onPreview (pitch, 100, 0.0);
        }
        return;
    }

    if (gridArea.contains (p))
        pressGrid (e);
    else if (rulerArea().contains (p))
        setStepCursor (snapTicksToGrid (geometry().exactTickAt (p.x)));
}

void PianoRollComponent::pressGrid (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    switch (currentTool)
    {
        case PianoRollTool::Draw:
        {
            const int pitch = yToPitch (p.y);
            // The last grid step rounds up to the clip's end: the note starts
            // on the last line inside the clip instead.
            const int start = NoteGroupEdits::startWithin (snapTicksToGrid (xToTick (p.x)), limits());
            if (pitch != -1)
                gesture = std::make_unique<DrawNoteGesture> (*this, MidiNote { pitch, start, getGridTicks(), DefaultVelocity });
            break;
        }

        case PianoRollTool::Select:
        {
            auto* hit = noteAt (p);
            if (e.mods.isShiftDown())
            {
                // Shift+click adds a note to the selection or takes it out.
                if (hit != nullptr)
                {
                    auto group = selectedGroup();
                    if (const auto it = std::find (group.begin(), group.end(), hit); it != group.end())
                        group.erase (it);
                    else
                        group.push_back (hit);
                    selectOnly (group);
                }
                repaint();
                break;
            }

            // A press on a note of a selection moves the group (the selection
            // stays while it moves); any other press starts a new one.
            if (hit == nullptr || !isNoteSelected (hit))
            {
                selection.clear();
                ControlLaneEdits::selectNone (editControls);
            }
            selectedNote = hit;
            if (hit == nullptr)
                gesture = std::make_unique<BandSelectGesture> (*this, p);
            else
                gesture = std::make_unique<MoveNotesGesture> (*this, *hit, p);
            repaint();
            break;
        }

        case PianoRollTool::Resize:
        {
            const auto geo = geometry();
            for (const auto& n : editNotes)
                if (PianoRollGeometry::hasRow (n->pitch) && geo.onResizeHandle (*n, p))
                {
                    // The handle of a note of a selection resizes the group.
                    if (!isNoteSelected (n.get()))
                        selection.clear();
                    selectedNote = n.get();
                    gesture = std::make_unique<ResizeNotesGesture> (*this, *n);
                    repaint();
                    return;
                }
            break;
        }

        case PianoRollTool::Erase:
        {
            // A click, not a gesture: the note goes at the press.
            if (auto* note = noteAt (p))
            {
                eraseNote (note);
                commit();
            }
            break;
        }
    }
}

void PianoRollComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (gesture != nullptr && gesture->followsTool (currentTool))
        gesture->dragWithKeys (e.getPosition(), e.mods);
}

void PianoRollComponent::mouseMove (const juce::MouseEvent& e)
{
    // The value under the pointer shows beside it in a controller lane.
    const auto p = e.getPosition();
    const bool over = shownLane != VelocityLane && velocityLane.contains (p);
    if (over || hoverPoint.has_value())
    {
        hoverPoint = over ? std::optional (p) : std::nullopt;
        repaint();
    }
}

void PianoRollComponent::mouseExit (const juce::MouseEvent&)
{
    if (hoverPoint.has_value())
    {
        hoverPoint.reset();
        repaint();
    }
}

void PianoRollComponent::mouseUp (const juce::MouseEvent&)
{
    releaseHeldKey();
    // Off the roll before it ends: what its step sets off finds no gesture running.
    if (const auto ending = std::move (gesture))
        ending->end();
}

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
        else if (selectedNote != nullptr || !selection.empty() || ControlLaneEdits::anySelected (editControls))
        {
            selectOnly ({});
            ControlLaneEdits::selectNone (editControls);
            repaint();
        }
        else
        {
            closeButton.triggerClick();
        }
        return true;
    }

    if (code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey)
    {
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
        return false;
    }

    const int octave = mods.isShiftDown() ? 12 : 1;
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        const int steps = code == juce::KeyPress::leftKey ? -1 : 1;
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
    return {
        clipLengthQ * PianoRollGeometry::TicksPerQuarter, PianoRollGeometry::LowestPitch, PianoRollGeometry::HighestPitch, getGridTicks()
    };
}

bool PianoRollComponent::isNoteSelected (const MidiNote* note) const noexcept
{
    return PianoRollView::isSelected (note, selectedNote, selection);
}

std::vector<MidiNote*> PianoRollComponent::selectedGroup() const
{
    if (!selection.empty())
        return selection;
    if (selectedNote != nullptr)
        return { selectedNote };
    return {};
}

void PianoRollComponent::selectOnly (const std::vector<MidiNote*>& notes)
{
    selection = notes.size() >= 2 ? notes : std::vector<MidiNote*> {};
    // Kept in address order, so that painting many notes asks in log time.
    std::sort (selection.begin(), selection.end(), std::less<const MidiNote*>());
    selectedNote = notes.empty() ? nullptr : notes.front();
    repaint();
}

template <typename Change>
void PianoRollComponent::editAsOneStep (Change&& change)
{
    auto before = copyOfEditNotes();
    auto controlsBefore = copyOfEditControls();
    change();
    if (before != copyOfEditNotes() || controlsBefore != copyOfEditControls())
        commit();
    repaint();
}

bool PianoRollComponent::selectAllNotes()
{
    if (editNotes.empty())
        return false;
    std::vector<MidiNote*> all;
    for (const auto& n : editNotes)
        all.push_back (n.get());
    selectOnly (all);
    return true;
}

bool PianoRollComponent::deleteSelection()
{
    const auto group = selectedGroup();
    if (group.empty() && !ControlLaneEdits::anySelected (editControls))
        return false;
    editAsOneStep (
        [&]
        {
            for (auto* n : group)
                eraseNote (n);
            ControlLaneEdits::eraseSelected (editControls);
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
            const auto shift = NoteGroupEdits::clampShift (group, { gridSteps * getGridTicks(), semitones }, limits());
            NoteGroupEdits::applyShift (group, shift);
        });
    if (semitones != 0 && selectedNote != nullptr)
        preview (selectedNote->pitch, selectedNote->velocity);
    return true;
}

bool PianoRollComponent::quantizeSelection()
{
    const auto group = selectedGroup();
    if (group.empty())
        return false;
    const double strength = strengthBox.getSelectedId() == 2 ? 0.5 : 1.0;
    editAsOneStep ([&] { NoteGroupEdits::quantize (group, getGridTicks(), strength, endsButton.getToggleState(), limits()); });
    return true;
}

bool PianoRollComponent::copySelection()
{
    const auto group = selectedGroup();
    auto points = selectedControls();
    if (group.empty() && points.empty())
        return false;
    copiedNotes = copiesOf (group);
    copiedControls = std::move (points);
    return true;
}

bool PianoRollComponent::cutSelection() { return copySelection() && deleteSelection(); }

namespace
{
    // Notes and points moved together so that the first of them all starts at
    // `at`; those that would start outside the clip are left out.
    void placeTogether (const std::vector<MidiNote>& notes,
                        const std::vector<ControlEvent>& controls,
                        int at,
                        const NoteGroupEdits::Limits& limits,
                        std::vector<MidiNote>& placedNotes,
                        std::vector<ControlEvent>& placedControls)
    {
        int first = INT_MAX;
        for (const auto& n : notes)
            first = std::min (first, n.startTick);
        for (const auto& c : controls)
            first = std::min (first, c.tick);
        if (first == INT_MAX)
            return;
        const int64_t offset = (int64_t) at - first;
        if (!notes.empty())
            placedNotes =
                NoteGroupEdits::placedAt (notes, PianoRollGeometry::clampToInt (NoteGroupEdits::spanOf (notes).start + offset), limits);
        for (auto c : controls)
        {
            const int64_t tick = c.tick + offset;
            if (tick < 0 || tick >= limits.clipTicks)
                continue;
            c.tick = (int) tick;
            placedControls.push_back (c.clamped());
        }
    }
} // namespace

NoteGroupEdits::Span PianoRollComponent::selectionSpan() const
{
    const auto notes = copiesOf (selectedGroup());
    const auto points = selectedControls();
    if (points.empty())
        return NoteGroupEdits::spanOf (notes);
    // A point reaches to the end of the grid step it lies in.
    NoteGroupEdits::Span span { INT_MAX, INT_MIN };
    if (!notes.empty())
        span = NoteGroupEdits::spanOf (notes);
    const int64_t step = std::max (1, getGridTicks());
    for (const auto& c : points)
    {
        span.start = std::min (span.start, c.tick);
        span.end = std::max (span.end, PianoRollGeometry::clampToInt ((c.tick / step + 1) * step));
    }
    return span;
}

bool PianoRollComponent::pasteNotes()
{
    if (copiedNotes.empty() && copiedControls.empty())
        return false;

    int at = 0;
    const double playheadTicks = getPlayheadQ != nullptr ? (getPlayheadQ() - clipStartQ) * PianoRollGeometry::TicksPerQuarter : -1.0;
    if (playheadTicks >= 0.0 && playheadTicks < limits().clipTicks)
        at = snapTicksToGrid ((int) playheadTicks);
    else if (!selectedGroup().empty() || ControlLaneEdits::anySelected (editControls))
        at = selectionSpan().end;
    std::vector<MidiNote> notes;
    std::vector<ControlEvent> controls;
    placeTogether (copiedNotes, copiedControls, at, limits(), notes, controls);
    addNotesAsOneStep (notes, controls);
    return true;
}

bool PianoRollComponent::duplicateSelection()
{
    const auto group = selectedGroup();
    const auto points = selectedControls();
    if (group.empty() && points.empty())
        return false;
    std::vector<MidiNote> notes;
    std::vector<ControlEvent> controls;
    placeTogether (copiesOf (group), points, selectionSpan().end, limits(), notes, controls);
    addNotesAsOneStep (notes, controls);
    return true;
}

void PianoRollComponent::addNotesAsOneStep (const std::vector<MidiNote>& placed, const std::vector<ControlEvent>& placedControls)
{
    if (placed.empty() && placedControls.empty())
        return;
    std::vector<MidiNote*> added;
    editAsOneStep (
        [&]
        {
            for (const auto& n : placed)
            {
                editNotes.push_back (std::make_unique<MidiNote> (n));
                added.push_back (editNotes.back().get());
            }
            // The pasted points become the points' selection, after any at
            // their ticks: they win there.
            ControlLaneEdits::selectNone (editControls);
            for (const auto& c : placedControls)
                editControls.push_back ({ c, true });
            ControlLaneEdits::sortByTick (editControls);
        });
    selectOnly (added);
}

std::vector<MidiNote> PianoRollComponent::copiesOf (const std::vector<MidiNote*>& group)
{
    // In time order, so that a paste or a duplicate keeps the order of the notes.
    std::vector<MidiNote> copies;
    for (const auto* n : group)
        copies.push_back (*n);
    std::stable_sort (copies.begin(), copies.end(), [] (const MidiNote& a, const MidiNote& b) { return a.startTick < b.startTick; });
    return copies;
}

//==============================================================================
juce::String PianoRollComponent::getTitle() const { return PianoRollPainter::title (shownSong->settings.timing, clipStartQ, clipLengthQ); }

juce::String PianoRollComponent::getBarLabel (int bar) const
{
    return PianoRollPainter::barLabel (shownSong->settings.timing, clipStartQ, bar);
}

juce::String PianoRollComponent::keyName (int pitch) { return NoteNames::of (pitch); }

PianoRollView PianoRollComponent::view() const
{
    PianoRollView v;
    v.width = getWidth();
    v.height = getHeight();
    v.geometry = geometry();
    v.keyboardArea = keyboardArea;
    v.velocityLane = velocityLane;
    v.shownLane = shownLane;
    v.controls = &editControls;
    v.laneGeometry = laneGeometry();
    v.laneLabel = shownLane == VelocityLane ? juce::String ("Vel") : juce::String (ControlLaneEdits::laneLabel (shownLane));
    v.headerHeight = headerHeight;
    v.titleWidth = std::max (0, closeButton.getX() - 20);
    v.clipStartQ = clipStartQ;
    v.timing = shownSong->settings.timing;
    v.gridTicks = getGridTicks();
    v.notes = &editNotes;
    v.selectedNote = selectedNote;
    v.selection = &selection;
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
    if (!v.showsReadout && hoverPoint.has_value() && shownLane != VelocityLane && !velocityLane.isEmpty())
    {
        v.readoutAt = *hoverPoint;
        v.readoutValue = v.laneGeometry.valueAt (hoverPoint->y);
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
    if (!isPlaying || !isPlaying() || !getPlayheadQ)
        return std::nullopt;
    const double ticks = (getPlayheadQ() - clipStartQ) * PianoRollGeometry::TicksPerQuarter;
    if (!(ticks >= 0.0 && ticks <= (double) clipLengthQ * PianoRollGeometry::TicksPerQuarter))
        return std::nullopt;
    const auto geo = geometry();
    const float x = (float) gridArea.getX() + (float) ticks * geo.pixelsPerTick() - scrollX;
    if (x < (float) gridArea.getX() || x > (float) gridArea.getRight())
        return std::nullopt;
    return x;
}
} // namespace brevora
