#include "editor/BrevoraVSTEditor.h"
#include "editor/EditorGesture.h"
#include "look/Palette.h"

namespace brevora
{
using namespace EditorGeometry;

namespace
{
    constexpr int RulerHeight = 20; // the bar ruler band above the grid
}

ScoreComponent* BrevoraVSTEditor::clipAt (juce::Point<int> editorPoint) const
{
    const auto c = clipContainer.getLocalPoint (this, editorPoint);
    for (const auto& clip : clips)
        if (clip->getBounds().contains (c))
            return clip.get();
    return nullptr;
}

bool BrevoraVSTEditor::isSelected (const ScoreComponent* clip) const
{
    return clip != nullptr && (clip == selectedClip || std::find (selectedClips.begin(), selectedClips.end(), clip) != selectedClips.end());
}

void BrevoraVSTEditor::seekToEditorX (int x)
{
    if (player == nullptr || gridArea.getWidth() <= 0)
        return;
    const double q = (double) (x - gridArea.getX() + scrollOffset) * visibleQuarters() / gridArea.getWidth();
    player->setPosition (std::max (0.0, q));
    repaint();
}

// A press on the ruler: the playhead follows the pointer.
class BrevoraVSTEditor::SeekGesture final : public Gesture
{
public:
    SeekGesture (BrevoraVSTEditor& e, juce::Point<int> p)
        : Gesture (e)
    {
        editor.seekToEditorX (p.x);
    }

    bool drag (juce::Point<int> p) override
    {
        editor.seekToEditorX (p.x);
        return true;
    }
};

// A Shift+drag on the ruler: the loop covers the whole bars from the press to
// the pointer, and loops once the button goes up.
class BrevoraVSTEditor::LoopGesture final : public Gesture
{
public:
    LoopGesture (BrevoraVSTEditor& e, juce::Point<int> p)
        : Gesture (e)
        , anchorBar (barAt (p.x))
        , currentBar (anchorBar)
    {
        editor.repaint();
    }

    bool drag (juce::Point<int> p) override
    {
        currentBar = barAt (p.x);
        editor.repaint();
        return true;
    }

    void release() override { editor.setLoop (range()); }

    void paintOver (juce::Graphics& g) const override { editor.paintLoopBand (g, range(), true); }

private:
    int barAt (int x) const
    {
        // The song's bar under the pointer, whatever its meter.
        const auto& grid = editor.gridArea;
        const auto tick = editor.tickAtPixel (juce::jlimit (grid.getX(), grid.getRight(), x) - grid.getX() + editor.scrollOffset);
        return juce::jlimit (0, editor.timelineBars() - 1, editor.timing().barAtTick (tick));
    }

    LoopRange range() const { return { std::min (anchorBar, currentBar), std::max (anchorBar, currentBar) + 1, true }; }

    int anchorBar, currentBar;
};

// The Drag tool: the grid pans with the pointer.
class BrevoraVSTEditor::PanGesture final : public Gesture
{
public:
    PanGesture (BrevoraVSTEditor& e, juce::Point<int> p)
        : Gesture (e)
        , anchor (p)
    {
    }

    bool drag (juce::Point<int> p) override
    {
        const int limit = std::max (0, editor.getTimelineWidth() - editor.gridArea.getWidth());
        editor.scrollOffset = juce::jlimit (0, limit, editor.scrollOffset + (anchor.x - p.x));
        editor.timelineScrollBar.setCurrentRangeStart ((double) editor.scrollOffset, juce::dontSendNotification);
        anchor = p;
        editor.resized();
        editor.repaint();
        return true;
    }

private:
    juce::Point<int> anchor;
};

// The Resize tool on a clip's right edge: its length follows the pointer.
class BrevoraVSTEditor::ResizeGesture final : public Gesture
{
public:
    ResizeGesture (BrevoraVSTEditor& e, ScoreComponent& c)
        : Gesture (e)
        , clip (c)
    {
        editor.selectedClip = &clip;
        editor.repaint();
    }

    bool drag (juce::Point<int> p) override
    {
        const auto c = p - editor.gridArea.getPosition();
        const int pixels = std::max (1, c.x - editor.xOfQuarter (clip.startQ()));
        const int per = std::max (1, (int) ((int64_t) editor.gridArea.getWidth() * TicksPerQuarter / editor.visibleTicks()));
        int len = std::max (1, pixels / per);
        len = std::max (1, editor.snapTicksToGrid (len * TicksPerQuarter) / TicksPerQuarter);
        // Within the timeline, and never below a quarter: a clip restored at
        // or past the end keeps one.
        len = std::max (1, std::min (len, editor.timelineQuarters() - clip.startQ()));
        if (!editor.clipOverlaps (clip.track(), clip.startQ(), len, &clip) && len != clip.lengthQ())
        {
            clip.showPreview (clip.track(), clip.startQ(), len);
            editor.layoutClips();
        }
        editor.repaint();
        return true;
    }

    void release() override
    {
        released = true;
        editor.commitPlacements ("Resize clip", { &clip });
    }

    // Dropped without a release: the clip shows the song again.
    ~ResizeGesture() override
    {
        if (!released && clip.isPreviewing())
        {
            clip.endPreview();
            editor.layoutClips();
        }
    }

    bool holdsAnyOf (const std::unordered_set<const ScoreComponent*>& gone) const override { return gone.count (&clip) > 0; }

private:
    ScoreComponent& clip;
    bool released = false;
};

// The Select tool on a clip: it moves with the pointer, with the rest of the
// selection when it is part of one; leaving the window drags the clips out as
// a file.
class BrevoraVSTEditor::MoveGesture final : public Gesture
{
public:
    MoveGesture (BrevoraVSTEditor& e, ScoreComponent& held, juce::Point<int> containerPoint, bool withGroup)
        : Gesture (e)
        , anchor (held)
        , grabOffset (containerPoint - held.getPosition())
        , group (withGroup)
        , moved (withGroup ? e.selectedClips : std::vector<ScoreComponent*> { &held })
        , start (e.placementsOf (moved))
    {
    }

    // Dropped without a release: the clips show the song again.
    ~MoveGesture() override
    {
        if (committed)
            return;
        for (auto* clip : moved)
            if (editor.findClip (clip->clipId()) == clip)
                clip->endPreview();
        editor.layoutClips();
    }

    bool drag (juce::Point<int> p) override
    {
        // Leaving the grid offers the clips as a file once; back on the grid
        // the next exit offers them again. A drag that does not start leaves
        // the move going.
        const bool outside = !editor.gridArea.contains (p);
        if (outside && !offeredOutside && tryDragOut())
        {
            editor.repaint();
            return false;
        }
        offeredOutside = outside;

        if (!draggedOut && editor.gridArea.getWidth() > 0)
        {
            const auto c = p - editor.gridArea.getPosition();
            if (group)
                moveGroup (c);
            else
                moveOne (c);
        }
        editor.repaint();
        return true;
    }

    void release() override { commit(); }

    bool holdsAnyOf (const std::unordered_set<const ScoreComponent*>& gone) const override
    {
        for (const auto* clip : moved)
            if (gone.count (clip) > 0 || editor.findClip (clip->clipId()) != clip)
                return true;
        return false;
    }

private:
    ScoreComponent& anchor;
    juce::Point<int> grabOffset;
    bool group;
    bool draggedOut = false;     // the clips left as a file: the move is over
    bool offeredOutside = false; // the pointer is outside and the file was offered
    bool committed = false;
    std::vector<ScoreComponent*> moved;
    std::vector<ClipPlacement> start; // where the song has them

    void commit()
    {
        committed = true;
        editor.commitPlacements (moved.size() > 1 ? "Move clips" : "Move clip", moved);
    }

    // True when the clips left as a file: the move ends where it stands.
    bool tryDragOut()
    {
        if (draggedOut || !editor.writeClipDragFile)
            return false;

        const auto file = editor.writeClipDragFile (moved);
        if (!file.existsAsFile() || !editor.startExternalFileDrag || !editor.startExternalFileDrag (file))
            return false;

        // The clips stay where the gesture left them; record that as a move.
        draggedOut = true;
        commit();
        return true;
    }

    // Where the held clip goes: the lane under its top edge, the quarter
    // under its left edge.
    ClipPlacement heldTarget (juce::Point<int> c) const
    {
        const int n = (int) editor.tracks.size();
        const int lane = juce::jlimit (0, std::max (0, n - 1), laneAt (c.y - grabOffset.y, editor.trackScroll));
        int q = juce::jlimit (0, editor.timelineQuarters() - 1, editor.quarterAtPixel (editor.scrollOffset + c.x - grabOffset.x));
        q = editor.snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;
        return { anchor.clipId(), lane + 1, q, anchor.lengthQ() };
    }

    void moveOne (juce::Point<int> c)
    {
        auto target = heldTarget (c);
        target.startQ = std::min (target.startQ, editor.timelineQuarters() - anchor.lengthQ());
        if (!editor.clipOverlaps (target.track, target.startQ, anchor.lengthQ(), &anchor) &&
            (anchor.track() != target.track || anchor.startQ() != target.startQ))
        {
            anchor.showPreview (target.track, target.startQ, anchor.lengthQ());
            editor.layoutClips();
        }
    }

    // The held clip moves as a single one would; the others take the same
    // shift. Refused as a whole when any clip would leave the lanes or the
    // timeline, or overlap a clip outside the group.
    void moveGroup (juce::Point<int> c)
    {
        const int n = (int) editor.tracks.size();
        const auto held = heldTarget (c);
        const auto anchorStart = std::find_if (start.begin(), start.end(), [this] (const auto& p) { return p.id == anchor.clipId(); });
        if (anchorStart == start.end())
            return;
        const int anchorLane = juce::jlimit (0, std::max (0, n - 1), anchorStart->track - 1);
        const auto target = ArrangementRules::shiftGroup (
            editor.shownSong(), start, held.track - 1 - anchorLane, held.startQ - anchorStart->startQ, editor.timelineQuarters());
        if (!target)
            return;

        for (const auto& t : *target)
            if (auto* clip = editor.findClip (t.id))
                clip->showPreview (t.track, t.startQ, t.lengthQ);
        editor.layoutClips();
    }
};

// The Select tool on empty grid: the clips the band touches are selected.
class BrevoraVSTEditor::BandSelectGesture final : public Gesture
{
public:
    BandSelectGesture (BrevoraVSTEditor& e, juce::Point<int> p)
        : Gesture (e)
        , anchor (p)
        , band (p, p)
    {
    }

    ~BandSelectGesture() override { editor.repaint(); }

    bool drag (juce::Point<int> p) override
    {
        band = juce::Rectangle<int> (anchor, p).getIntersection (editor.gridArea);
        auto& selected = editor.selectedClips;
        selected.clear();
        for (const auto& clip : editor.clips)
            if (clip->getBounds().translated (editor.gridArea.getX(), editor.gridArea.getY()).intersects (band))
                selected.push_back (clip.get());
        editor.selectedClip = selected.empty() ? nullptr : selected.front();
        editor.repaint();
        return true;
    }

    void paintOver (juce::Graphics& g) const override
    {
        if (band.isEmpty())
            return;
        g.setColour (Palette::multiSelection.withAlpha (0.15f));
        g.fillRect (band);
        g.setColour (Palette::multiSelection.withAlpha (0.6f));
        g.drawRect (band, 1);
    }

private:
    juce::Point<int> anchor;
    juce::Rectangle<int> band; // editor coordinates
};

// The Draw tool: a new clip from the press to the pointer, shown as it grows
// and added on the release where it overlaps nothing.
class BrevoraVSTEditor::DrawGesture final : public Gesture
{
public:
    DrawGesture (BrevoraVSTEditor& e, int track, int startQ)
        : Gesture (e)
        , preview (std::make_shared<const SongClip> (SongClip { 0, { track, startQ, 1, {} } }))
    {
        editor.clipContainer.addAndMakeVisible (preview);
        preview.setBounds (editor.clipBoundsFor (preview));
    }

    ~DrawGesture() override { editor.clipContainer.removeChildComponent (&preview); }

    bool drag (juce::Point<int> p) override
    {
        const auto& grid = editor.gridArea;
        const int x = juce::jlimit (grid.getX(), grid.getRight(), p.x);
        const int q = editor.quarterAtPixel (x - grid.getX() + editor.scrollOffset);
        int len = std::max (1, q - preview.startQ());
        len = std::max (1, editor.snapTicksToGrid (len * TicksPerQuarter) / TicksPerQuarter);
        len = std::max (1, std::min (len, editor.timelineQuarters() - preview.startQ()));
        // Stops short of the next clip on its track.
        while (len > 1 && editor.clipOverlaps (preview.track(), preview.startQ(), len, nullptr))
            --len;
        preview.showPreview (preview.track(), preview.startQ(), len);
        preview.setBounds (editor.clipBoundsFor (preview));
        editor.repaint();
        return true;
    }

    void release() override
    {
        if (!editor.hasRoomFor (0))
            editor.showNotice ("Clip Refused", "Cannot add a clip: an arrangement holds " + MidiManager::limitsText() + ".");
        else if (!editor.clipOverlaps (preview.track(), preview.startQ(), preview.lengthQ(), nullptr))
            editor.addClip (preview.track(), preview.startQ(), preview.lengthQ()); // not selected, no notes
        editor.repaint();
    }

private:
    ScoreComponent preview;
};

//==============================================================================
std::unique_ptr<BrevoraVSTEditor::Gesture> BrevoraVSTEditor::gestureFor (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto c = p - gridArea.getPosition();

    if (dragMidiButton.getBounds().contains (p))
    {
        // Drag the whole arrangement out as a file; nothing else for this press.
        if (writeArrangementDragFile)
        {
            const auto file = writeArrangementDragFile();
            if (file.existsAsFile() && file.getSize() > 0 && startExternalFileDrag)
                startExternalFileDrag (file);
        }
        return {};
    }

    const auto ruler = gridArea.withY (gridArea.getY() - RulerHeight).withHeight (RulerHeight);
    if (ruler.contains (p))
    {
        if (e.mods.isShiftDown())
            return std::make_unique<LoopGesture> (*this, p);
        return std::make_unique<SeekGesture> (*this, p);
    }

    // A right-click on a clip offers what applies to it, whatever the tool.
    if (e.mods.isPopupMenu())
    {
        if (auto* hit = clipAt (p))
            showClipMenu (*hit);
        return {};
    }

    switch (currentTool)
    {
        case EditTool::Drag:
            if (gridArea.contains (p))
                return std::make_unique<PanGesture> (*this, p);
            return {};

        case EditTool::Resize:
            for (const auto& clip : clips)
                if (inResizeZone (clip->getBounds(), c))
                    return std::make_unique<ResizeGesture> (*this, *clip);
            return {};

        case EditTool::Select:
        {
            auto* hit = clipAt (p);

            if (e.mods.isShiftDown())
            {
                // Shift+click adds a clip to the selection or takes it out.
                if (hit != nullptr)
                {
                    if (selectedClips.empty() && selectedClip != nullptr && selectedClip != hit)
                        selectedClips.push_back (selectedClip);
                    if (const auto it = std::find (selectedClips.begin(), selectedClips.end(), hit); it != selectedClips.end())
                    {
                        selectedClips.erase (it);
                        selectedClip = selectedClips.empty() ? nullptr : selectedClips.front();
                    }
                    else
                    {
                        selectedClips.push_back (hit);
                        selectedClip = hit;
                    }
                }
                repaint();
                return {};
            }

            // A press on one clip of a multi-selection moves the group together.
            const bool withGroup = hit != nullptr && selectedClips.size() >= 2 &&
                                   std::find (selectedClips.begin(), selectedClips.end(), hit) != selectedClips.end();
            selectedClip = hit;
            if (!withGroup)
                selectedClips.clear();
            repaint();

            if (hit != nullptr)
                return std::make_unique<MoveGesture> (*this, *hit, c, withGroup);
            if (gridArea.contains (p))
                return std::make_unique<BandSelectGesture> (*this, p);
            return {};
        }

        case EditTool::Draw:
        {
            const int n = (int) tracks.size();
            const int gw = gridArea.getWidth();
            if (n < 1 || !gridArea.contains (p) || gw <= 0)
                return {};
            const int lane = laneAt (p.y - gridArea.getY(), trackScroll);
            if (lane < 0 || lane >= n)
                return {};
            int q = quarterAtPixel (p.x - gridArea.getX() + scrollOffset);
            q = std::max (0, snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter);
            if (q >= timelineQuarters() || clipOverlaps (lane + 1, q, 1, nullptr))
                return {};
            return std::make_unique<DrawGesture> (*this, lane + 1, q);
        }
    }
    return {};
}

void BrevoraVSTEditor::showClipMenu (ScoreComponent& clip)
{
    // The clip commands, on the clip under the pointer (which becomes the selection).
    if (!isSelected (&clip))
    {
        selectedClips.clear();
        selectedClip = &clip;
        repaint();
    }
    enum Item
    {
        openItem = 1,
        muteItem,
        duplicateItem,
        deleteItem,
        exportItem
    };
    juce::PopupMenu menu;
    menu.addItem (openItem, "Open in piano roll");
    menu.addItem (muteItem, "Mute clip", true, clip.muted());
    menu.addItem (duplicateItem, "Duplicate (Ctrl+D)");
    menu.addItem (deleteItem, "Delete (Delete)");
    menu.addSeparator();
    menu.addItem (exportItem, "Export clip as MIDI...");
    const auto id = clip.clipId();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&clip),
                        [safe = juce::Component::SafePointer<BrevoraVSTEditor> (this), id] (int chosen)
                        {
                            if (safe != nullptr)
                                safe->runClipCommand (id, chosen);
                        });
}

void BrevoraVSTEditor::runClipCommand (uint64_t clipId, int command)
{
    auto* c = findClip (clipId);
    if (c == nullptr)
        return;
    switch (command)
    {
        case 1:
            selectedClips.clear();
            selectedClip = c;
            openPianoRoll (c);
            break;
        case 2:
            setClipMuted (c, !c->muted());
            break;
        case 3:
            if (!isSelected (c))
            {
                selectedClips.clear();
                selectedClip = c;
            }
            duplicateSelectedClips();
            break;
        case 4:
            if (!isSelected (c))
            {
                selectedClips.clear();
                selectedClip = c;
            }
            deleteSelectedClip();
            break;
        case 5:
            chooseAndExportClip (c);
            break;
        default:
            break;
    }
}

void BrevoraVSTEditor::mouseDown (const juce::MouseEvent& e)
{
    // The keyboard focus comes with the first click, never when the window opens.
    if (isShowing() && !hasKeyboardFocus (true))
        grabKeyboardFocus();

    gesture.reset();
    gesture = gestureFor (e);
}

void BrevoraVSTEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (gesture != nullptr && !gesture->drag (e.getPosition()))
        gesture.reset();
}

void BrevoraVSTEditor::mouseUp (const juce::MouseEvent&)
{
    // Taken out first: completing may end gestures (an undoable edit does).
    if (const auto ending = std::move (gesture))
        ending->release();
}

void BrevoraVSTEditor::endGestures() { gesture.reset(); }

void BrevoraVSTEditor::paintGesture (juce::Graphics& g) const
{
    if (gesture != nullptr)
        gesture->paintOver (g);
}

void BrevoraVSTEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on the ruler fits the song into the view; one on the
    // selected clip opens it; one on empty grid does nothing.
    const auto p = e.getPosition();
    if (gridArea.withY (gridArea.getY() - RulerHeight).withHeight (RulerHeight).contains (p))
    {
        gesture.reset();
        zoomToFit();
        return;
    }
    if (currentTool == EditTool::Select && selectedClip != nullptr && clipAt (p) == selectedClip)
        openPianoRoll (selectedClip);
}

void BrevoraVSTEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (currentTool == EditTool::Resize && gridArea.contains (p))
    {
        const auto c = p - gridArea.getPosition();
        for (const auto& clip : clips)
            if (inResizeZone (clip->getBounds(), c))
            {
                setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
                return;
            }
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

bool BrevoraVSTEditor::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();

    // The space bar and Home belong to the host's transport, except in the
    // standalone application, where ours is the only one (piano roll open or not).
    if (isStandalone() && player != nullptr)
    {
        if (code == juce::KeyPress::spaceKey)
        {
            if (player->isPlaying())
                player->stop();
            else
                player->play();
            return true;
        }
        if (code == juce::KeyPress::homeKey)
        {
            player->rewind();
            return true;
        }
    }

    // Other keys the open piano roll leaves alone belong to the host, not to
    // the arrangement hidden under it.
    if (isPianoRollOpen())
        return false;

    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && currentTool == EditTool::Select &&
        (selectedClip != nullptr || !selectedClips.empty()))
    {
        deleteSelectedClip();
        return true;
    }

    // With nothing to undo, redo or select, the host's own shortcut works.
    const bool isZ = code == 'Z' || code == 'z';
    if (mods.isCommandDown() && !mods.isShiftDown() && isZ)
        return undo();
    if (mods.isCommandDown() && ((mods.isShiftDown() && isZ) || code == 'Y' || code == 'y'))
        return redo();

    if (mods.isCommandDown() && !mods.isShiftDown() && !mods.isAltDown())
    {
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
        {
            case 'C':
                return currentTool == EditTool::Select && copySelectedClips();
            case 'X':
                return currentTool == EditTool::Select && cutSelectedClips();
            case 'V':
                return pasteClips();
            case 'D':
                return currentTool == EditTool::Select && duplicateSelectedClips();
            default:
                break;
        }
    }

    if (mods.isCommandDown() && (code == 'A' || code == 'a'))
    {
        if (clips.empty())
            return false;
        selectAllClips();
        return true;
    }

    if ((code == 'F' || code == 'f') && !mods.isAnyModifierKeyDown())
    {
        zoomToFit();
        return true;
    }

    if (code == juce::KeyPress::escapeKey && (selectedClip != nullptr || !selectedClips.empty()))
    {
        clearClipSelection();
        return true;
    }

    return false;
}

bool BrevoraVSTEditor::isStandalone() const { return processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone; }

void BrevoraVSTEditor::deleteSelectedClip()
{
    if (selectedClips.size() >= 2)
    {
        removeClips (selectedClips);
    }
    else if (selectedClip != nullptr && findClip (selectedClip->clipId()) == selectedClip)
    {
        removeClips ({ selectedClip });
    }
    else
    {
        return;
    }
    selectedClip = nullptr;
    selectedClips.clear();
    repaint();
}

void BrevoraVSTEditor::selectAllClips()
{
    selectedClips.clear();
    for (const auto& clip : clips)
        selectedClips.push_back (clip.get());
    selectedClip = selectedClips.empty() ? nullptr : selectedClips.front();
    repaint();
}

void BrevoraVSTEditor::clearClipSelection()
{
    selectedClips.clear();
    selectedClip = nullptr;
    repaint();
}
} // namespace brevora
