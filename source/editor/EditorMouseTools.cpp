#include "editor/BrevoraVSTEditor.h"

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
    const double q = (double) (x - gridArea.getX() + scrollOffset) * quartersVisible() / gridArea.getWidth();
    player->setPosition (std::max (0.0, q));
    repaint();
}

void BrevoraVSTEditor::mouseDown (const juce::MouseEvent& e)
{
    // The keyboard focus comes with the first click, never when the window opens.
    if (isShowing() && !hasKeyboardFocus (true))
        grabKeyboardFocus();

    const auto p = e.getPosition();
    const auto c = p - gridArea.getPosition();
    const int gw = gridArea.getWidth();

    if (dragMidiButton.getBounds().contains (p))
    {
        // Drag the whole arrangement out as a file; nothing else for this press.
        if (writeArrangementDragFile)
        {
            const auto file = writeArrangementDragFile();
            if (file.existsAsFile() && file.getSize() > 0 && startExternalFileDrag)
                startExternalFileDrag (file);
        }
        return;
    }

    const auto ruler = gridArea.withY (gridArea.getY() - RulerHeight).withHeight (RulerHeight);
    if (ruler.contains (p))
    {
        isSeeking = true;
        seekToEditorX (p.x);
        return;
    }

    switch (currentTool)
    {
        case EditTool::Drag:
            if (gridArea.contains (p))
                panAnchor = p;
            return;

        case EditTool::Resize:
            for (const auto& clip : clips)
                if (inResizeZone (clip->getBounds(), c))
                {
                    isResizingClip = true;
                    resizingClip = clip.get();
                    selectedClip = clip.get();
                    gestureStart = placementsOf ({ resizingClip });
                    repaint();
                    break;
                }
            return;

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
                return;
            }

            if (hit != nullptr && selectedClips.size() >= 2 &&
                std::find (selectedClips.begin(), selectedClips.end(), hit) != selectedClips.end())
            {
                // Press on one clip of a multi-selection: the group moves together.
                selectedClip = hit;
                isGroupMove = true;
                gestureStart = placementsOf (selectedClips);
            }
            else
            {
                selectedClip = hit;
                selectedClips.clear();
                isGroupMove = false;
                if (hit != nullptr)
                    gestureStart = placementsOf ({ hit });
            }

            if (hit != nullptr)
            {
                grabOffset = c - hit->getPosition();
                isMovingClip = true;
                externalDragStarted = false;
            }
            else if (gridArea.contains (p))
            {
                // A press on empty grid starts a selection band.
                isBandSelecting = true;
                bandAnchor = p;
                selectionBand = { p, p };
            }
            repaint();
            return;
        }

        case EditTool::Draw:
        {
            const int n = (int) tracks.size();
            if (n < 1 || !gridArea.contains (p) || gw <= 0)
                return;
            const int lane = (p.y - GridTop) / TrackHeight;
            if (lane < 0 || lane >= n)
                return;
            int q = (p.x - gridArea.getX() + scrollOffset) * quartersVisible() / gw;
            q = snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;
            q = std::max (0, q);
            if (q >= TimelineQuarters)
                return;
            if (clipOverlaps (lane + 1, q, 1, nullptr))
                return;

            isDrawing = true;
            drawPoint = p;
            drawTrackIndex = lane;
            drawingClip = std::make_unique<ScoreComponent> (lane + 1, q, 1);
            clipContainer.addAndMakeVisible (*drawingClip);
            drawingClip->setBounds (clipBoundsFor (*drawingClip));
            return;
        }
    }
}

void BrevoraVSTEditor::tryExternalClipDrag()
{
    externalDragStarted = true;
    bool started = false;
    if (writeClipDragFile)
    {
        std::vector<ScoreComponent*> dragged;
        if (selectedClips.size() >= 2)
            dragged = selectedClips;
        else
            dragged = { selectedClip };

        const auto file = writeClipDragFile (dragged);
        if (file.existsAsFile() && startExternalFileDrag)
            started = startExternalFileDrag (file);
    }

    if (started)
    {
        // The clips stay where the gesture left them; record that as a move.
        commitPlacements (gestureStart.size() > 1 ? "Move clips" : "Move clip", gestureStart);
        gestureStart.clear();
        isMovingClip = false;
        isGroupMove = false;
        externalDragStarted = false;
    }
}

BrevoraVSTEditor::ClipPlacement BrevoraVSTEditor::heldClipTarget (juce::Point<int> c, const ScoreComponent& held) const
{
    // The lane under the clip's top edge, the quarter under its left edge.
    const int n = (int) tracks.size();
    const int lane = juce::jlimit (0, std::max (0, n - 1), (c.y - grabOffset.y) / TrackHeight);
    int q = juce::jlimit (0, TimelineQuarters - 1, (scrollOffset + c.x - grabOffset.x) * quartersVisible() / gridArea.getWidth());
    q = snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;
    return { held.clipId, lane + 1, q, held.lengthQ };
}

void BrevoraVSTEditor::moveGroup (juce::Point<int> c)
{
    // The clip under the pointer at the press leads the group.
    auto* anchor = selectedClip;
    if (anchor == nullptr)
        return;

    const int n = (int) tracks.size();
    const auto startOf = [this] (const ScoreComponent* clip)
    {
        for (const auto& p : gestureStart)
            if (p.clipId == clip->clipId)
                return p;
        return ClipPlacement { clip->clipId, clip->track, clip->startQ, clip->lengthQ };
    };

    // Where the held clip would go, as for a single move, then the same shift for all.
    const auto held = heldClipTarget (c, *anchor);
    const auto anchorStart = startOf (anchor);
    const int anchorLane = juce::jlimit (0, std::max (0, n - 1), anchorStart.track - 1);
    const int dTrack = held.track - 1 - anchorLane;
    const int dQ = held.startQ - anchorStart.startQ;

    // Refused as a whole when any clip would leave the lanes or the timeline,
    // or overlap a clip outside the group.
    std::vector<ClipPlacement> target;
    for (auto* clip : selectedClips)
    {
        const auto s = startOf (clip);
        const ClipPlacement t { s.clipId, s.track + dTrack, s.startQ + dQ, s.lengthQ };
        if (t.track < 1 || t.track > n || t.startQ < 0 || t.startQ + t.lengthQ > TimelineQuarters)
            return;
        target.push_back (t);
    }

    for (const auto& t : target)
        for (const auto& other : clips)
            if (other->track == t.track && !isSelected (other.get()) && other->startQ < t.startQ + t.lengthQ &&
                t.startQ < other->startQ + other->lengthQ)
                return;

    bool changed = false;
    for (const auto& t : target)
        if (auto* clip = findClip (t.clipId))
        {
            changed |= clip->track != t.track || clip->startQ != t.startQ;
            clip->track = t.track;
            clip->startQ = t.startQ;
        }
    if (changed)
    {
        publishPlaybackSnapshot();
        resized();
    }
}

void BrevoraVSTEditor::updateBandSelection()
{
    selectedClips.clear();
    for (const auto& clip : clips)
        if (clip->getBounds().translated (gridArea.getX(), gridArea.getY()).intersects (selectionBand))
            selectedClips.push_back (clip.get());
    selectedClip = selectedClips.empty() ? nullptr : selectedClips.front();
}

void BrevoraVSTEditor::mouseDrag (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    const auto c = p - gridArea.getPosition();
    const int gw = gridArea.getWidth();

    if (isSeeking)
    {
        seekToEditorX (p.x);
        return;
    }

    if (currentTool == EditTool::Resize && isResizingClip && resizingClip != nullptr)
    {
        auto* clip = resizingClip;
        const int left = xOfQuarter (clip->startQ);
        const int pixels = std::max (1, c.x - left);
        const int per = std::max (1, gw / quartersVisible());
        int len = std::max (1, pixels / per);
        len = std::max (1, snapTicksToGrid (len * TicksPerQuarter) / TicksPerQuarter);
        if (clip->startQ + len > TimelineQuarters)
            len = TimelineQuarters - clip->startQ;
        if (!clipOverlaps (clip->track, clip->startQ, len, clip) && len != clip->lengthQ)
        {
            clip->lengthQ = len;
            publishPlaybackSnapshot();
            resized();
        }
        repaint();
        return;
    }

    if (currentTool == EditTool::Drag)
    {
        const int newOffset = scrollOffset + (panAnchor.x - p.x);
        const int limit = std::max (0, getTimelineWidth() - gw);
        scrollOffset = juce::jlimit (0, limit, newOffset);
        timelineScrollBar.setCurrentRangeStart ((double) scrollOffset, juce::dontSendNotification);
        panAnchor = p;
        resized();
        repaint();
        return;
    }

    if (currentTool == EditTool::Select && isBandSelecting)
    {
        selectionBand = juce::Rectangle<int> (bandAnchor, p).getIntersection (gridArea);
        updateBandSelection();
        repaint();
        return;
    }

    if (currentTool == EditTool::Select && isMovingClip && selectedClip != nullptr)
    {
        if (!externalDragStarted && !gridArea.contains (p))
        {
            tryExternalClipDrag();
            if (!isMovingClip)
            {
                repaint();
                return;
            }
        }

        if (!externalDragStarted && gw > 0)
        {
            if (isGroupMove)
            {
                moveGroup (c);
            }
            else
            {
                auto* clip = selectedClip;
                auto target = heldClipTarget (c, *clip);
                if (target.startQ + clip->lengthQ > TimelineQuarters)
                    target.startQ = TimelineQuarters - clip->lengthQ;
                if (!clipOverlaps (target.track, target.startQ, clip->lengthQ, clip) &&
                    (clip->track != target.track || clip->startQ != target.startQ))
                {
                    clip->track = target.track;
                    clip->startQ = target.startQ;
                    publishPlaybackSnapshot();
                    resized();
                }
            }
        }
        repaint();
        return;
    }

    if (isDrawing && drawingClip != nullptr && gw > 0)
    {
        auto* clip = drawingClip.get();
        drawPoint = { juce::jlimit (gridArea.getX(), gridArea.getRight(), p.x), p.y };
        const int q = (drawPoint.x - gridArea.getX() + scrollOffset) * quartersVisible() / gw;
        int len = std::max (1, q - clip->startQ);
        len = std::max (1, snapTicksToGrid (len * TicksPerQuarter) / TicksPerQuarter);
        if (clip->startQ + len > TimelineQuarters)
            len = TimelineQuarters - clip->startQ;
        if (clipOverlaps (clip->track, clip->startQ, len, clip))
            for (int l = len - 1; l >= 1; --l)
                if (!clipOverlaps (clip->track, clip->startQ, l, clip))
                {
                    len = l;
                    break;
                }
        clip->lengthQ = len;
        clip->setBounds (clipBoundsFor (*clip));
        repaint();
    }
}

void BrevoraVSTEditor::mouseUp (const juce::MouseEvent&)
{
    if (isSeeking)
    {
        isSeeking = false;
        return;
    }

    if (currentTool == EditTool::Resize && isResizingClip)
    {
        isResizingClip = false;
        resizingClip = nullptr;
        commitPlacements ("Resize clip", gestureStart);
        gestureStart.clear();
        return;
    }

    if (currentTool == EditTool::Drag)
        return;

    if (currentTool == EditTool::Select && isBandSelecting)
    {
        isBandSelecting = false;
        selectionBand = {};
        repaint();
        return;
    }

    if (currentTool == EditTool::Select && isMovingClip)
    {
        isMovingClip = false;
        isGroupMove = false;
        commitPlacements (gestureStart.size() > 1 ? "Move clips" : "Move clip", gestureStart);
        gestureStart.clear();
        return;
    }

    if (isDrawing && drawingClip != nullptr)
    {
        const int track = drawingClip->track, startQ = drawingClip->startQ, lengthQ = drawingClip->lengthQ;
        const bool overlaps = clipOverlaps (track, startQ, lengthQ, drawingClip.get());
        clipContainer.removeChildComponent (drawingClip.get());
        drawingClip.reset();
        isDrawing = false;
        drawTrackIndex = -1;
        if (!overlaps)
            addClip (track, startQ, lengthQ); // not selected, no notes
        repaint();
    }
}

void BrevoraVSTEditor::endGestures()
{
    if (drawingClip != nullptr)
        clipContainer.removeChildComponent (drawingClip.get());
    drawingClip.reset();
    isDrawing = false;
    drawTrackIndex = -1;
    isResizingClip = false;
    resizingClip = nullptr;
    isMovingClip = false;
    isGroupMove = false;
    isBandSelecting = false;
    isSeeking = false;
    gestureStart.clear();
}

void BrevoraVSTEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    // Only a double-click on the selected clip opens it: one on the ruler or
    // on empty grid leaves the piano roll closed.
    if (currentTool == EditTool::Select && selectedClip != nullptr && clipAt (e.getPosition()) == selectedClip)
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

    if (mods.isCommandDown() && (code == 'A' || code == 'a'))
    {
        if (clips.empty())
            return false;
        selectAllClips();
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
    else if (selectedClip != nullptr && findClip (selectedClip->clipId) == selectedClip)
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
