#include "pianoroll/PianoRollComponent.h"
#include "look/Palette.h"

#include "engine/GridDivision.h"
#include "engine/NoteNames.h"
#include "engine/SongCommands.h"

#include <bit>

namespace brevora
{
namespace
{
    constexpr int MaxClipQuarters = INT_MAX / PianoRollGeometry::TicksPerQuarter;

    const juce::Colour headerColour = Palette::rollHeader;
    const juce::Colour backgroundColour = Palette::rollBackground;
    const juce::Colour toolColour = Palette::button;
    const juce::Colour toolOnColour = Palette::buttonOn;
} // namespace

PianoRollComponent::PianoRollComponent (Song& songToEdit, uint64_t clipToEdit)
    : song (songToEdit)
    , shownSong (songToEdit.get())
    , clipId (clipToEdit)
{
    for (juce::Component* c : { (juce::Component*) &closeButton,
                                (juce::Component*) &drawButton,
                                (juce::Component*) &selectButton,
                                (juce::Component*) &resizeButton,
                                (juce::Component*) &eraseButton,
                                (juce::Component*) &hearButton,
                                (juce::Component*) &quantizeButton,
                                (juce::Component*) &strengthBox,
                                (juce::Component*) &endsButton,
                                (juce::Component*) &velocityButton,
                                (juce::Component*) &gridLabel,
                                (juce::Component*) &gridBox })
        addAndMakeVisible (c);

    closeButton.onClick = [this]
    {
        closed = true;
        setVisible (false);
        // A hidden piano roll is never shown again: let its frames go.
        frame = frameWork = juce::Image();
    };
    closeButton.setTooltip ("Close the piano roll and keep the notes (Esc)");
    drawButton.setTooltip ("Draw: click or drag on the grid to add a note");
    selectButton.setTooltip ("Select: click a note, drag a band or Shift+click; drag to move, arrows to nudge");
    resizeButton.setTooltip ("Resize: drag a note's right end to change its length");
    eraseButton.setTooltip ("Erase: click a note to remove it");
    gridBox.setTooltip ("The grid notes snap to; lines show it on the grid");
    drawButton.onClick = [this] { setTool (PianoRollTool::Draw); };
    selectButton.onClick = [this] { setTool (PianoRollTool::Select); };
    resizeButton.onClick = [this] { setTool (PianoRollTool::Resize); };
    eraseButton.onClick = [this] { setTool (PianoRollTool::Erase); };

    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, Palette::text);

    GridDivision::fillMenu (gridBox);

    if (const auto* clip = song.get()->find (clipId))
        showClip (*clip, false);
    song.addListener (this);

    for (auto* b : { &drawButton, &selectButton, &resizeButton, &eraseButton })
    {
        b->setClickingTogglesState (true);
        b->setColour (juce::TextButton::buttonColourId, toolColour);
        b->setColour (juce::TextButton::buttonOnColourId, toolOnColour);
    }
    drawButton.setToggleState (true, juce::dontSendNotification);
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
    drawButton.setToggleState (tool == PianoRollTool::Draw, juce::dontSendNotification);
    selectButton.setToggleState (tool == PianoRollTool::Select, juce::dontSendNotification);
    resizeButton.setToggleState (tool == PianoRollTool::Resize, juce::dontSendNotification);
    eraseButton.setToggleState (tool == PianoRollTool::Erase, juce::dontSendNotification);
}

int PianoRollComponent::getGridTicks() const { return GridDivision::ticksForId (gridBox.getSelectedId()); }

int PianoRollComponent::snapTicksToGrid (int ticks) const { return GridDivision::snap (ticks, getGridTicks()); }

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
    if (resizingNote == note)
    {
        resizingNote = nullptr;
        isResizing = false;
    }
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
    // Changes from other threads (a state from the host) reach the window
    // through the editor, which closes a piano roll whose clip has gone.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        return;
    const auto* clip = change.after->find (clipId);
    if (clip == nullptr)
        return;
    shownSong = change.after;
    const bool stepped = change.kind == Song::ChangeKind::undo || change.kind == Song::ChangeKind::redo;
    if (clip->record.notes != copyOfEditNotes() || clip->record.startQ != clipStartQ ||
        std::clamp (clip->record.lengthQ, 1, MaxClipQuarters) != clipLengthQ)
    {
        endGesture();
        showClip (*clip, stepped);
    }
}

void PianoRollComponent::showClip (const SongClip& clip, bool selectBroughtBack)
{
    shownSong = song.get();
    clipStartQ = clip.record.startQ;
    // A clip without length would make every grid division meaningless:
    // show it one quarter long and leave the clip as it is.
    clipLengthQ = juce::jlimit (1, MaxClipQuarters, clip.record.lengthQ);

    const auto before = copyOfEditNotes();
    selectedNote = nullptr;
    replaceEditNotes (clip.record.notes);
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

void PianoRollComponent::endGesture()
{
    isCreating = isDragging = isResizing = false;
    isBandSelecting = false;
    isVelocityDrag = isRamp = false;
    velocityGroup.clear();
    pendingNote.reset();
    resizingNote = nullptr;
}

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
    if (!closed)
        SongCommands (song, shownSong).replaceClipNotes (clipId, copyOfEditNotes());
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
    juce::Component* tools[] = { &drawButton, &selectButton,   &resizeButton, &eraseButton, &gridLabel,     &gridBox,
                                 &hearButton, &quantizeButton, &strengthBox,  &endsButton,  &velocityButton };
    for (size_t t = 0; t < std::size (tools); ++t)
        tools[t]->setBounds (strip.bounds[t]);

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
        velocityPress (e);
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

    if (!gridArea.contains (p))
        return;

    switch (currentTool)
    {
        case PianoRollTool::Draw:
        {
            const int pitch = yToPitch (p.y);
            // The last grid step rounds up to the clip's end: the note starts
            // on the last line inside the clip instead.
            const int start = NoteGroupEdits::startWithin (snapTicksToGrid (xToTick (p.x)), limits());
            if (pitch == -1)
                return;
            isCreating = true;
            pendingNote = std::make_unique<MidiNote> (MidiNote { pitch, start, getGridTicks(), 100 });
            preview (pitch, 100);
            repaint();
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
                selection.clear();
            selectedNote = hit;
            if (hit == nullptr)
            {
                isBandSelecting = true;
                bandAnchor = p;
                band = { p, p };
            }
            if (selectedNote != nullptr)
            {
                grabTickOffset = PianoRollGeometry::clampToInt ((int64_t) xToTick (p.x) - selectedNote->startTick);
                grabPitchOffset = yToPitch (p.y) - selectedNote->pitch;
                isDragging = true;
                gestureStartNotes = copyOfEditNotes();
                preview (selectedNote->pitch, selectedNote->velocity);
            }
            repaint();
            break;
        }

        case PianoRollTool::Resize:
        {
            const auto geo = geometry();
            for (const auto& n : editNotes)
                if (PianoRollGeometry::hasRow (n->pitch) && geo.onResizeHandle (*n, p))
                {
                    isResizing = true;
                    // The handle of a note of a selection resizes the group.
                    if (!isNoteSelected (n.get()))
                        selection.clear();
                    resizingNote = selectedNote = n.get();
                    gestureStartNotes = copyOfEditNotes();
                    repaint();
                    return;
                }
            break;
        }

        case PianoRollTool::Erase:
        {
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
    const auto p = e.getPosition();
    if (isVelocityDrag || isRamp)
    {
        velocityDrag (p);
        return;
    }
    const int clipTicks = clipLengthQ * PianoRollGeometry::TicksPerQuarter;

    if (currentTool == PianoRollTool::Resize && isResizing && resizingNote != nullptr)
    {
        const int64_t room = (int64_t) clipTicks - resizingNote->startTick;
        // A note that starts at or past the clip's end has no length to give
        // within the clip; it keeps the one it has rather than going to 0.
        if (room <= 0)
            return;
        int64_t length = snapTicksToGrid (PianoRollGeometry::clampToInt ((int64_t) xToTick (p.x) - resizingNote->startTick));
        length = std::max<int64_t> (length, getGridTicks());
        length = std::min (length, room);
        if (!selection.empty())
            NoteGroupEdits::resize (selection, (int) (length - resizingNote->lengthTicks), getGridTicks(), limits());
        else
            resizingNote->lengthTicks = (int) length;
        repaint();
    }
    else if (currentTool == PianoRollTool::Select && isDragging && selectedNote != nullptr)
    {
        const int start = std::max (0, snapTicksToGrid (PianoRollGeometry::clampToInt ((int64_t) xToTick (p.x) - grabTickOffset)));
        const int pitch = juce::jlimit (
            PianoRollGeometry::LowestPitch, PianoRollGeometry::HighestPitch, geometry().yToPitchClamped (p.y) - grabPitchOffset);
        const int pitchBefore = selectedNote->pitch;
        // One note moves by the group's rules: it stops at the clip's edges.
        const NoteGroupEdits::Group group = selection.empty() ? NoteGroupEdits::Group { selectedNote } : selection;
        const auto shift = NoteGroupEdits::clampShift (group, { start - selectedNote->startTick, pitch - selectedNote->pitch }, limits());
        NoteGroupEdits::applyShift (group, shift);
        if (selectedNote->pitch != pitchBefore)
            preview (selectedNote->pitch, selectedNote->velocity); // the new pitch, heard as it is reached
        repaint();
    }
    else if (currentTool == PianoRollTool::Select && isBandSelecting)
    {
        band = juce::Rectangle<int> (bandAnchor, p).getIntersection (gridArea);
        updateBandSelection();
        repaint();
    }
    else if (isCreating && pendingNote != nullptr)
    {
        const int end = snapTicksToGrid (xToTick (p.x));
        if (end > pendingNote->startTick)
        {
            pendingNote->lengthTicks = end - pendingNote->startTick;
            repaint();
        }
    }
}

void PianoRollComponent::mouseUp (const juce::MouseEvent&)
{
    releaseHeldKey();
    if (std::exchange (isVelocityDrag, false) | std::exchange (isRamp, false))
    {
        velocityGroup.clear();
        if (gestureStartNotes != copyOfEditNotes())
            commit();
        gestureStartNotes.clear();
        return;
    }
    if (std::exchange (isBandSelecting, false))
    {
        band = {};
        repaint();
        return;
    }

    if (isResizing)
    {
        isResizing = false;
        resizingNote = nullptr;
        if (gestureStartNotes != copyOfEditNotes())
            commit();
        gestureStartNotes.clear();
    }
    else if (isDragging)
    {
        isDragging = false;
        if (gestureStartNotes != copyOfEditNotes())
            commit();
        gestureStartNotes.clear();
        repaint(); // the moved note turns from purple back to yellow
    }
    else if (isCreating && pendingNote != nullptr)
    {
        editNotes.push_back (std::move (pendingNote));
        isCreating = false;
        repaint();
        commit();
    }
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
    if (code == juce::KeyPress::escapeKey && !isCreating && !isDragging && !isResizing && !isBandSelecting)
    {
        // Esc lets a selection go first, then closes, as the X does.
        if (selectedNote != nullptr || !selection.empty())
        {
            selectOnly ({});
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
        if (!isCreating && !isDragging && !isResizing)
            deleteSelection();
        return true;
    }

    if (isCreating || isDragging || isResizing)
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
    if (code == juce::KeyPress::leftKey)
        return nudgeSelection (-1, 0);
    if (code == juce::KeyPress::rightKey)
        return nudgeSelection (1, 0);
    if (code == juce::KeyPress::upKey)
        return nudgeSelection (0, octave);
    if (code == juce::KeyPress::downKey)
        return nudgeSelection (0, -octave);
    if ((code == 'q' || code == 'Q') && !mods.isAnyModifierKeyDown())
        return quantizeSelection();

    return false;
}

//==============================================================================
void PianoRollComponent::showVelocityLane (bool shouldShow)
{
    velocityButton.setToggleState (shouldShow, juce::dontSendNotification);
    resized();
    repaint();
}

void PianoRollComponent::velocityPress (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto geo = geometry();
    gestureStartNotes = copyOfEditNotes();

    if (e.mods.isAltDown() || e.mods.isPopupMenu())
    {
        // A ramp over the selection, or over every note without one. The
        // right button draws it too: most Linux window managers take Alt+drag
        // to move the window.
        isRamp = true;
        rampFrom = p;
        velocityGroup = selectedGroup();
        if (velocityGroup.empty())
            for (const auto& n : editNotes)
                velocityGroup.push_back (n.get());
    }
    else
    {
        // The bar nearest the pointer, a selected one first.
        MidiNote* hit = nullptr;
        float best = 5.0f;
        for (const auto& n : editNotes)
        {
            const float distance = std::abs (geo.xOfTick (n->startTick) + 1.0f - (float) p.x);
            if (distance < best - 0.01f || (distance < best + 0.01f && isNoteSelected (n.get())))
            {
                best = distance;
                hit = n.get();
            }
        }
        if (hit == nullptr)
            return;
        isVelocityDrag = true;
        velocityAnchor = hit->velocity;
        if (selection.size() >= 2 && isNoteSelected (hit))
        {
            velocityGroup = selection;
            // The dragged note leads: the others keep their proportion to it.
            std::iter_swap (velocityGroup.begin(), std::find (velocityGroup.begin(), velocityGroup.end(), hit));
        }
        else
        {
            velocityGroup = { hit };
        }
    }

    velocityStart.clear();
    for (const auto* n : velocityGroup)
        velocityStart.push_back (n->velocity);
    velocityDrag (p);
}

void PianoRollComponent::velocityDrag (juce::Point<int> p)
{
    const int top = velocityLane.getY() + 4, bottom = velocityLane.getBottom() - 4;
    if (isRamp)
    {
        for (size_t i = 0; i < velocityGroup.size(); ++i)
            velocityGroup[i]->velocity = velocityStart[i];
        NoteGroupEdits::rampVelocities (velocityGroup,
                                        xToTick (rampFrom.x),
                                        NoteGroupEdits::velocityAt (rampFrom.y, top, bottom),
                                        xToTick (p.x),
                                        NoteGroupEdits::velocityAt (p.y, top, bottom));
    }
    else if (!velocityGroup.empty())
    {
        const int v = NoteGroupEdits::velocityAt (p.y, top, bottom);
        NoteGroupEdits::scaleVelocities (velocityGroup, velocityStart, (double) v / std::max (1, velocityAnchor));
        velocityGroup.front()->velocity = v; // exactly where the pointer is
    }
    repaint();
}

NoteGroupEdits::Limits PianoRollComponent::limits() const
{
    return {
        clipLengthQ * PianoRollGeometry::TicksPerQuarter, PianoRollGeometry::LowestPitch, PianoRollGeometry::HighestPitch, getGridTicks()
    };
}

bool PianoRollComponent::isNoteSelected (const MidiNote* note) const noexcept
{
    if (note == nullptr)
        return false;
    return note == selectedNote ||
           (!selection.empty() && std::binary_search (selection.begin(), selection.end(), note, std::less<const MidiNote*>()));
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

void PianoRollComponent::updateBandSelection()
{
    const auto geo = geometry();
    std::vector<MidiNote*> inside;
    for (const auto& n : editNotes)
        if (PianoRollGeometry::hasRow (n->pitch) && geo.drawnBody (*n).toNearestInt().intersects (band))
            inside.push_back (n.get());
    selectOnly (inside);
}

template <typename Change>
void PianoRollComponent::editAsOneStep (Change&& change)
{
    auto before = copyOfEditNotes();
    change();
    if (before != copyOfEditNotes())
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
    if (group.empty())
        return false;
    editAsOneStep (
        [&]
        {
            for (auto* n : group)
                eraseNote (n);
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
    if (group.empty())
        return false;
    copiedNotes = copiesOf (group);
    return true;
}

bool PianoRollComponent::cutSelection() { return copySelection() && deleteSelection(); }

bool PianoRollComponent::pasteNotes()
{
    if (copiedNotes.empty())
        return false;

    int at = 0;
    const double playheadTicks = getPlayheadQ != nullptr ? (getPlayheadQ() - clipStartQ) * PianoRollGeometry::TicksPerQuarter : -1.0;
    if (playheadTicks >= 0.0 && playheadTicks < limits().clipTicks)
        at = snapTicksToGrid ((int) playheadTicks);
    else if (const auto group = selectedGroup(); !group.empty())
        at = NoteGroupEdits::spanOf (copiesOf (group)).end;
    addNotesAsOneStep (NoteGroupEdits::placedAt (copiedNotes, at, limits()));
    return true;
}

bool PianoRollComponent::duplicateSelection()
{
    const auto group = selectedGroup();
    if (group.empty())
        return false;
    const auto chosen = copiesOf (group);
    addNotesAsOneStep (NoteGroupEdits::placedAt (chosen, NoteGroupEdits::spanOf (chosen).end, limits()));
    return true;
}

void PianoRollComponent::addNotesAsOneStep (const std::vector<MidiNote>& placed)
{
    if (placed.empty())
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
juce::String PianoRollComponent::getTitle() const
{
    // Bars counted from 1, as the ruler and the bar labels count them.
    const int first = clipStartQ / 4 + 1, last = (clipStartQ + clipLengthQ - 1) / 4 + 1;
    const auto bars = first == last ? "Bar " + juce::String (first) : "Bars " + juce::String (first) + " to " + juce::String (last);
    return "Piano Roll - Clip: " + bars + " (" + juce::String (clipLengthQ) + (clipLengthQ == 1 ? " quarter)" : " quarters)");
}

juce::String PianoRollComponent::getBarLabel (int bar) const { return "Bar " + juce::String (clipStartQ / 4 + bar + 1); }

void PianoRollComponent::paint (juce::Graphics& g)
{
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto key = frameKeyFor (scale);
    if (key != frameKey || !frame.isValid())
    {
        renderFrame (scale);
        frameKey = key;
    }

    g.setOpacity (1.0f);
    g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
    paintPendingNote (g);
    if (const auto x = playheadX())
    {
        g.setColour (Palette::playhead);
        g.fillRect ((float) *x,
                    (float) gridArea.getY() - PianoRollGeometry::BarLabelHeight,
                    2.0f,
                    (float) (gridArea.getHeight() + PianoRollGeometry::BarLabelHeight));
    }
    if (isBandSelecting && !band.isEmpty())
    {
        g.setColour (Palette::multiSelection.withAlpha (0.15f));
        g.fillRect (band);
        g.setColour (Palette::multiSelection.withAlpha (0.6f));
        g.drawRect (band, 1);
    }
}

void PianoRollComponent::renderFrame (float scale)
{
    const int w = std::max (1, juce::roundToInt ((float) getWidth() * scale));
    const int h = std::max (1, juce::roundToInt ((float) getHeight() * scale));
    if (frameWork.getWidth() != w || frameWork.getHeight() != h)
    {
        frameWork = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        frame = juce::Image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
        notePainter.clear();
    }

    {
        juce::Graphics g (frameWork);
        g.addTransform (juce::AffineTransform::scale (scale));
        // The header, the key column and the grid cover everything with opaque fills.
        g.setColour (backgroundColour);
        g.fillRect (keyboardArea.withY (0).withBottom (getHeight()));
        g.setColour (headerColour);
        g.fillRect (0, 0, getWidth(), headerHeight);
        g.setColour (Palette::text);
        g.drawFittedText (getTitle(),
                          juce::Rectangle<int> (10, 2, std::max (0, closeButton.getX() - 20), PianoRollGeometry::TitleRowHeight - 4),
                          juce::Justification::centredLeft,
                          1,
                          0.8f);
        paintKeyboard (g);
        paintGrid (g);
        if (!velocityLane.isEmpty())
        {
            g.setColour (headerColour);
            g.fillRect (velocityLane.withX (0).withWidth (getWidth()));
            g.setColour (Palette::text.withAlpha (0.6f));
            g.drawText ("Vel", velocityLane.withX (0).withWidth (PianoRollGeometry::KeyboardWidth), juce::Justification::centred);
            g.drawHorizontalLine (velocityLane.getY(), 0.0f, (float) getWidth());
        }
    }

    juce::Image::BitmapData work (frameWork, juce::Image::BitmapData::readWrite);
    paintNotes (work, scale);
    if (!velocityLane.isEmpty())
        paintVelocityLane (work, scale);

    // Opaque pixels blit about three times faster than ones with alpha.
    juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        const auto* src = reinterpret_cast<const juce::PixelARGB*> (work.getLinePointer (y));
        auto* dst = out.getLinePointer (y);
        for (int x = 0; x < w; ++x, dst += out.pixelStride)
            reinterpret_cast<juce::PixelRGB*> (dst)->set (src[x]);
    }
}

juce::String PianoRollComponent::keyName (int pitch) { return NoteNames::of (pitch); }

void PianoRollComponent::paintKeyboard (juce::Graphics& g)
{
    const float k = geometry().rowHeight();
    const auto top = (float) keyboardArea.getY(), bottom = (float) keyboardArea.getBottom();
    const auto x = (float) keyboardArea.getX();

    for (int r = 0; r < PianoRollGeometry::NumRows; ++r)
    {
        const int pitch = PianoRollGeometry::HighestPitch - r;
        const float y = top + (float) r * k - scrollY;
        if (y + k < top || y > bottom)
            continue;

        const juce::Rectangle<float> key (x, y, (float) PianoRollGeometry::KeyboardWidth, k);
        const bool black = isBlackKey (pitch);
        g.setColour (black ? Palette::blackKey : Palette::whiteKey);
        g.fillRect (key);
        g.setColour (Palette::outline);
        g.drawRect (key, 1.0f);

        if (!black && pitch % 12 == 0)
        {
            g.setColour (Palette::blackKey);
            g.drawText (keyName (pitch),
                        juce::Rectangle<int> (keyboardArea.getX() + 5, (int) y + 2, 30, (int) k - 4),
                        juce::Justification::centredLeft,
                        true);
        }
    }
}

void PianoRollComponent::paintGrid (juce::Graphics& g)
{
    const auto geo = geometry();
    const float k = geo.rowHeight(), W = geo.contentWidth();
    const auto left = (float) gridArea.getX(), right = (float) gridArea.getRight();
    const auto top = (float) gridArea.getY(), bottom = (float) gridArea.getBottom();

    g.setColour (Palette::grid);
    g.fillRect (gridArea);

    for (int i = 0; i <= PianoRollGeometry::NumRows; ++i)
    {
        const float y = top + k * (float) i - scrollY;
        if (y < top || y > bottom)
            continue;
        const bool cRow = i < PianoRollGeometry::NumRows && (PianoRollGeometry::HighestPitch - i) % 12 == 0;
        g.setColour (Palette::text.withAlpha (cRow ? 0.3f : 0.1f));
        g.drawHorizontalLine ((int) y, left, right);
    }

    const int bars = (clipLengthQ + 3) / 4;
    for (int j = 0; j <= bars; ++j)
    {
        const float x = left + (float) (4 * j) * W / (float) clipLengthQ - scrollX;
        if (x < left || x > right)
            continue;
        g.setColour (Palette::text.withAlpha (0.4f));
        g.drawVerticalLine ((int) x, top, bottom);
        g.setFont (10.0f);
        g.setColour (Palette::text.withAlpha (0.6f));
        g.drawText (getBarLabel (j), juce::Rectangle<float> (x + 2.0f, top - 15.0f, 60.0f, 12.0f), juce::Justification::centredLeft, true);
    }

    g.setColour (Palette::text.withAlpha (0.15f));
    for (int q = 0; q <= clipLengthQ; ++q)
    {
        if (q % 4 == 0)
            continue;
        const float x = left + (float) q * W / (float) clipLengthQ - scrollX;
        if (x >= left && x <= right)
            g.drawVerticalLine ((int) x, top, bottom);
    }

    // The chosen grid's lines between the quarters, where they stay apart.
    const int step = getGridTicks();
    const float stepPixels = (float) step * geo.pixelsPerTick();
    if (step > 0 && step % PianoRollGeometry::TicksPerQuarter != 0 && stepPixels >= 4.0f)
    {
        g.setColour (Palette::text.withAlpha (0.07f));
        const int clipTicks = geo.clipTicks();
        const int firstStep = std::max (1, (int) ((scrollX / geo.pixelsPerTick()) / (float) step));
        for (int64_t t = (int64_t) firstStep * step; t < clipTicks; t += step)
        {
            if (t % PianoRollGeometry::TicksPerQuarter == 0)
                continue;
            const float x = geo.xOfTick ((int) t);
            if (x > right)
                break;
            if (x >= left)
                g.drawVerticalLine ((int) x, top, bottom);
        }
    }
}

void PianoRollComponent::paintNote (
    juce::Graphics& g, juce::Rectangle<float> body, juce::Colour fill, juce::Colour outline, float thickness)
{
    g.setColour (fill);
    g.fillRoundedRectangle (body, 3.0f);
    g.setColour (outline);
    g.drawRoundedRectangle (body, 3.0f, thickness);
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

uint64_t PianoRollComponent::frameKeyFor (float scale) const
{
    // FNV-1a over everything the layer shows; cheap next to drawing it.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h] (uint64_t v)
    {
        h ^= v;
        h *= 1099511628211ull;
    };
    const auto bitsOf = [] (float f) { return (uint64_t) std::bit_cast<uint32_t> (f); };
    mix (bitsOf (scrollX));
    mix (bitsOf (scrollY));
    mix (bitsOf (zoomX));
    mix (bitsOf (zoomY));
    mix (bitsOf (scale));
    mix ((uint64_t) (uint32_t) getWidth() << 32 | (uint32_t) getHeight());
    mix ((uint64_t) (uint32_t) gridArea.getWidth() << 32 | (uint32_t) gridArea.getHeight());
    mix ((uint64_t) clipLengthQ << 1 | (isDragging ? 1u : 0u));
    for (const auto& n : editNotes)
    {
        mix ((uint64_t) (uint32_t) n->pitch << 32 | (uint32_t) n->startTick);
        mix ((uint64_t) (uint32_t) n->lengthTicks << 9 | (uint64_t) (n->velocity & 0xff) << 1 | (isNoteSelected (n.get()) ? 1u : 0u));
    }
    mix (editNotes.size());
    mix ((uint64_t) velocityLane.getHeight());
    mix ((uint64_t) getGridTicks());
    return h;
}

void PianoRollComponent::paintNotes (juce::Image::BitmapData& pixels, float scale)
{
    const auto geo = geometry();
    const float k = geo.rowHeight();
    const auto left = (float) gridArea.getX(), right = (float) gridArea.getRight();
    const auto top = (float) gridArea.getY(), bottom = (float) gridArea.getBottom();
    const auto outline = Palette::text.withAlpha (0.5f);
    const NoteSpritePainter::Style plain { Palette::clip.withAlpha (0.7f), outline, scale, 3.0f * scale };
    const NoteSpritePainter::Style selected { Palette::selection.withAlpha (0.8f), outline, scale, 3.0f * scale };
    const NoteSpritePainter::Style moving { Palette::movingNote.withAlpha (0.8f), outline, scale, 3.0f * scale };

    // While the velocity lane shows, softer notes are darker and louder ones
    // brighter, in eight steps so that the sprites stay few; the default
    // velocity keeps the plain colours.
    std::array<std::array<NoteSpritePainter::Style, 8>, 3> shades;
    for (size_t s = 0; s < 3; ++s)
        for (size_t b = 0; b < 8; ++b)
        {
            auto style = s == 0 ? plain : (s == 1 ? selected : moving);
            style.fill = style.fill.withMultipliedBrightness (0.45f + 0.55f * ((float) b * 16.0f + 8.0f) / 100.0f);
            shades[s][b] = style;
        }
    const auto shaded = [&] (const NoteSpritePainter::Style& base, int velocity) -> const NoteSpritePainter::Style&
    {
        const size_t s = &base == &plain ? 0 : (&base == &selected ? 1 : 2);
        return shades[s][(size_t) juce::jlimit (0, 7, velocity / 16)];
    };

    // Notes of different pitches never share a pixel (each stays inside its
    // own row), so drawing them row by row, in their order within a row,
    // gives the same picture while keeping each row's pixels in the cache.
    for (auto& row : notesByRow)
        row.clear();
    for (const auto& n : editNotes)
    {
        if (!PianoRollGeometry::hasRow (n->pitch))
            continue;
        const float y = geo.rowTop (n->pitch), x = geo.xOfTick (n->startTick), width = geo.drawnWidth (*n);
        if (y + k < top || y > bottom || x + width < left || x > right)
            continue;
        notesByRow[(size_t) (PianoRollGeometry::HighestPitch - n->pitch)].push_back (n.get());
    }

    for (const auto& row : notesByRow)
        for (const auto* n : row)
        {
            const auto& base = !isNoteSelected (n) ? plain : (isDragging ? moving : selected);
            const auto& style = velocityLane.isEmpty() || n->velocity == DefaultVelocity ? base : shaded (base, n->velocity);
            const juce::Rectangle<float> body (geo.xOfTick (n->startTick), geo.rowTop (n->pitch) + 2.0f, geo.drawnWidth (*n), k - 4.0f);
            notePainter.paint (pixels, body * scale, style);
        }
}

void PianoRollComponent::paintVelocityLane (juce::Image::BitmapData& pixels, float scale)
{
    // One bar per note at its start, as tall as its velocity. Bars overlap a
    // great deal with many notes, so each pixel column keeps only its tallest
    // bar (a selected one's colour where it is that tall), then the columns
    // are written straight into the pixels once.
    const auto geo = geometry();
    const int laneTop = juce::roundToInt ((float) (velocityLane.getY() + 4) * scale);
    const int laneBottom = std::min (pixels.height, juce::roundToInt ((float) (velocityLane.getBottom() - 4) * scale));
    const int left = juce::roundToInt ((float) velocityLane.getX() * scale);
    const int right = std::min (pixels.width, juce::roundToInt ((float) velocityLane.getRight() * scale));
    const int barWidth = std::max (2, juce::roundToInt (3.0f * scale));
    if (right <= left || laneBottom <= laneTop)
        return;

    // A selected note's bar stands in front of the others in its column, so
    // that the velocity of a note that starts with others is seen and reached
    // (select it, then drag its bar).
    laneColumns.assign ((size_t) (right - left), { laneBottom, laneBottom });
    for (const auto& n : editNotes)
    {
        const int x0 = (int) std::floor (geo.xOfTick (n->startTick) * scale);
        if (x0 + barWidth <= left || x0 >= right)
            continue;
        const int top = laneBottom - (int) std::lround ((double) (laneBottom - laneTop) * juce::jlimit (0, 127, n->velocity) / 127.0);
        const bool selectedBar = isNoteSelected (n.get());
        for (int x = std::max (left, x0); x < std::min (right, x0 + barWidth); ++x)
        {
            auto& column = laneColumns[(size_t) (x - left)];
            auto& columnTop = selectedBar ? column.selectedTop : column.top;
            columnTop = std::min (columnTop, top);
        }
    }

    const auto plainColour = Palette::clip.getPixelARGB(), selectedColour = Palette::selection.getPixelARGB();
    for (int y = std::max (0, laneTop); y < laneBottom; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = left; x < right; ++x)
        {
            const auto& column = laneColumns[(size_t) (x - left)];
            if (y >= column.selectedTop)
                line[x] = selectedColour;
            else if (y >= column.top)
                line[x] = plainColour;
        }
    }
}

void PianoRollComponent::paintPendingNote (juce::Graphics& g)
{
    if (isCreating && pendingNote != nullptr && PianoRollGeometry::hasRow (pendingNote->pitch))
        paintNote (g, geometry().drawnBody (*pendingNote), Palette::pendingNote.withAlpha (0.6f), Palette::text.withAlpha (0.7f), 1.5f);
}
} // namespace brevora
