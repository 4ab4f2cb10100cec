#include "editor/BrevoraVSTEditor.h"

namespace brevora
{
using namespace EditorGeometry;

void BrevoraVSTEditor::resized()
{
    const int n = (int) tracks.size();
    const int w = getWidth();
    gridArea = gridAreaFor (getLocalBounds(), n);
    clipContainer.setBounds (gridArea);

    // The lanes scroll when they do not fit; the headers scroll with them.
    const int lanesHeight = TrackHeight * n;
    trackScroll = juce::jlimit (0, std::max (0, lanesHeight - gridArea.getHeight()), trackScroll);
    trackScrollBar.setVisible (lanesHeight > gridArea.getHeight());
    trackScrollBar.setBounds (gridArea.getRight(), gridArea.getY(), TrackScrollBarWidth, gridArea.getHeight());
    trackScrollBar.setRangeLimits (0.0, (double) std::max (lanesHeight, gridArea.getHeight()), juce::dontSendNotification);
    trackScrollBar.setCurrentRange ((double) trackScroll, (double) gridArea.getHeight(), juce::dontSendNotification);
    trackScrollBar.setSingleStepSize ((double) TrackHeight / 2);
    headerArea.setBounds (0, GridTop, TrackHeaderWidth, gridArea.getHeight());

    addTrackButton.setBounds (10, 15, 90, 30);
    removeTrackButton.setBounds (110, 15, 90, 30);
    if (player != nullptr)
    {
        player->setBounds (220, 15, 140, 30);
        player->setTimelineArea (gridArea);
    }
    // Undo, redo and Sync sit right of the transport, clear of every other control.
    undoButton.setBounds (370, 15, 50, 30);
    redoButton.setBounds (425, 15, 50, 30);
    syncButton.setBounds (480, 15, 50, 30);
    // Under the transport it belongs to, in the band free at every width,
    // and beside it the song's meter and tempo (clear of the zoom buttons,
    // which come down to this band from x 450 in the narrowest window).
    loopButton.setBounds (220, 50, 50, 24);
    meterBox.setBounds (278, 50, 64, 24);
    tempoField.setBounds (348, 50, 52, 24);
    tempoUnit.setBounds (402, 50, 36, 24);
    // The window's scale, under the track buttons in the header column.
    scaleBox.setBounds (10, 55, 90, 24);

    const int x0 = gridArea.getX();
    const int toolY = GridTop - 50;
    selectButton.setBounds (x0 + 10, toolY, 70, 30);
    drawButton.setBounds (x0 + 95, toolY, 70, 30);
    dragButton.setBounds (x0 + 180, toolY, 70, 30);
    resizeButton.setBounds (x0 + 265, toolY, 70, 30);
    deleteButton.setBounds (x0 + 350, toolY, 70, 30);
    dragMidiButton.setBounds (x0 + 435, toolY, 90, 30);
    gridLabel.setBounds (x0 + 535, toolY, 25, 30);
    gridBox.setBounds (x0 + 565, toolY, 85, 30);

    // In narrow windows the zoom buttons, and then the grid menu, leave the
    // rows they would crowd for the free band under the first row.
    const bool zoomBelow = w - 350 < syncButton.getRight() + 5;
    zoomOutButton.setBounds (w - 350, zoomBelow ? 45 : 10, 30, 30);
    zoomInButton.setBounds (w - 310, zoomBelow ? 45 : 10, 30, 30);
    if (gridBox.getRight() > w - 10)
    {
        gridLabel.setBounds (w - 270, 45, 25, 30);
        gridBox.setBounds (w - 240, 45, 85, 30);
    }
    if (w - 200 - 50 >= 320)
    {
        saveMidiButton.setBounds (w - 270, 10, 100, 30);
        loadMidiButton.setBounds (w - 160, 10, 100, 30);
    }
    else
    {
        saveMidiButton.setBounds (w - 270, 10, 90, 30);
        loadMidiButton.setBounds (w - 270, 45, 90, 30);
    }

    timelineScrollBar.setBounds (gridArea.getX(), gridArea.getBottom(), gridArea.getWidth(), 15);
    if (scorePanel != nullptr)
        // Clear of the window's resize corner at the bottom right.
        scorePanel->setBounds (gridArea.getX(), gridArea.getBottom() + 45, w - gridArea.getX() - 22, 200);
    const int timelineWidth = getTimelineWidth();
    // A view that now reaches past the end (zoomed out, the song shorter)
    // comes back to it.
    scrollOffset = juce::jlimit (0, std::max (0, timelineWidth - gridArea.getWidth()), scrollOffset);
    timelineScrollBar.setRangeLimits (0.0, (double) timelineWidth);
    timelineScrollBar.setCurrentRange ((double) scrollOffset, (double) std::min (gridArea.getWidth(), timelineWidth - scrollOffset));
    timelineScrollBar.setSingleStepSize ((double) getPixelsPerQuarter());

    for (size_t i = 0; i < tracks.size(); ++i)
        tracks[i]->setBounds (10, TrackHeight * (int) i - trackScroll, 180, TrackHeight);

    layoutClips();
    noticeBar.placeIn (gridArea);

    // Both cover the whole window.
    if (pianoRoll != nullptr)
        pianoRoll->setBounds (getLocalBounds());
    if (midiFolderDialog != nullptr)
        midiFolderDialog->setBounds (getLocalBounds());
}

void BrevoraVSTEditor::layoutClips()
{
    for (const auto& clip : clips)
        clip->setBounds (clipBoundsFor (*clip));
}

juce::Rectangle<int> BrevoraVSTEditor::clipBoundsFor (const ScoreComponent& clip) const
{
    const int n = std::max (1, (int) tracks.size());
    const int lane = juce::jlimit (0, n - 1, clip.track() - 1);
    const int x1 = xOfQuarter (clip.startQ());
    const int x2 = xOfQuarter ((int) juce::jlimit<int64_t> (INT_MIN, INT_MAX, (int64_t) clip.startQ() + clip.lengthQ()));
    return { x1, TrackHeight * lane + ClipInset - trackScroll, std::max (1, x2 - x1), ClipHeight };
}

int BrevoraVSTEditor::xOfQuarter (int q) const
{
    if (gridArea.getWidth() <= 0)
        return 0;
    // A restored clip may lie anywhere; far outside the timeline every
    // position draws the same, and the pixel stays within int.
    const int limited = juce::jlimit (-1000000, 1000000, q);
    return (int) ((int64_t) limited * TicksPerQuarter * gridArea.getWidth() / visibleTicks()) - scrollOffset;
}

int BrevoraVSTEditor::xOfTick (int64_t tick) const
{
    if (gridArea.getWidth() <= 0)
        return gridArea.getX();
    const auto limited = juce::jlimit<int64_t> (-1000000LL * TicksPerQuarter, 1000000LL * TicksPerQuarter, tick);
    return gridArea.getX() + (int) (limited * gridArea.getWidth() / visibleTicks()) - scrollOffset;
}

int64_t BrevoraVSTEditor::tickAtPixel (int pixel) const { return (int64_t) pixel * visibleTicks() / std::max (1, gridArea.getWidth()); }

int BrevoraVSTEditor::quarterAtPixel (int pixel) const
{
    return (int) ((int64_t) pixel * visibleTicks() / ((int64_t) std::max (1, gridArea.getWidth()) * TicksPerQuarter));
}

void BrevoraVSTEditor::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    if (bar == &timelineScrollBar)
        scrollOffset = (int) newRangeStart;
    else if (bar == &trackScrollBar)
        trackScroll = (int) newRangeStart;
    else
        return;
    resized();
    repaint();
}

void BrevoraVSTEditor::scrollTracksBy (int pixels)
{
    const int limit = std::max (0, TrackHeight * (int) tracks.size() - gridArea.getHeight());
    const int next = juce::jlimit (0, limit, trackScroll + pixels);
    if (next == trackScroll)
        return;
    trackScroll = next;
    resized();
    repaint();
}

void BrevoraVSTEditor::scrollTimeBy (int pixels)
{
    const int limit = std::max (0, getTimelineWidth() - gridArea.getWidth());
    const int next = juce::jlimit (0, limit, scrollOffset + pixels);
    if (next == scrollOffset)
        return;
    scrollOffset = next;
    resized();
    repaint();
}

void BrevoraVSTEditor::setTool (EditTool tool)
{
    currentTool = tool;
    selectButton.setToggleState (tool == EditTool::Select, juce::dontSendNotification);
    drawButton.setToggleState (tool == EditTool::Draw, juce::dontSendNotification);
    dragButton.setToggleState (tool == EditTool::Drag, juce::dontSendNotification);
    resizeButton.setToggleState (tool == EditTool::Resize, juce::dontSendNotification);
}

void BrevoraVSTEditor::zoomIn() { zoomTo (EditorGeometry::zoomedIn (visibleBars), gridArea.getX()); }

// Zoomed out all the way, the whole timeline fits across the grid.
void BrevoraVSTEditor::zoomOut() { zoomTo (EditorGeometry::zoomedOut (visibleBars), gridArea.getX()); }

void BrevoraVSTEditor::zoomToFit()
{
    int lastEnd = 0;
    for (const auto& clip : shown->clips)
        lastEnd = std::max (lastEnd, clip->record.startQ + clip->record.lengthQ);
    const int bars = lastEnd > 0 ? timing().barsToCover ((int64_t) lastEnd * TicksPerQuarter) : EditorGeometry::DefaultVisibleBars;
    visibleBars = juce::jlimit (MinVisibleBars, timelineBars(), bars);
    scrollOffset = 0;
    resized();
    repaint();
}

void BrevoraVSTEditor::zoomTo (int bars, int anchorX)
{
    bars = juce::jlimit (MinVisibleBars, std::max (MinVisibleBars, timelineBars()), bars);
    if (bars == visibleBars || gridArea.getWidth() <= 0)
        return;
    // The quarter under the anchor stays under it.
    const int into = juce::jlimit (0, gridArea.getWidth(), anchorX - gridArea.getX());
    const double q = (double) (into + scrollOffset) * visibleQuarters() / gridArea.getWidth();
    visibleBars = bars;
    scrollOffset = (int) std::lround (q * gridArea.getWidth() / visibleQuarters()) - into;
    scrollOffset = juce::jlimit (0, std::max (0, getTimelineWidth() - gridArea.getWidth()), scrollOffset);
    timelineScrollBar.setCurrentRangeStart ((double) scrollOffset, juce::dontSendNotification);
    resized();
    repaint();
}

void BrevoraVSTEditor::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (isPianoRollOpen())
        return;
    const float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (juce::exactlyEqual (delta, 0.0f))
        return;
    const auto p = e.getEventRelativeTo (this).getPosition();
    // Ctrl+wheel zooms around the pointer, Shift+wheel (or a sideways wheel)
    // scrolls the time, the wheel scrolls the tracks (the time when they all show).
    if (e.mods.isCommandDown())
    {
        zoomTo (delta > 0 ? EditorGeometry::zoomedIn (visibleBars) : EditorGeometry::zoomedOut (visibleBars), p.x);
        return;
    }
    const int pixels = -juce::roundToInt (delta * 240.0f);
    const bool tracksScroll = TrackHeight * (int) tracks.size() > gridArea.getHeight();
    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > std::abs (wheel.deltaY) || !tracksScroll)
        scrollTimeBy (pixels);
    else
        scrollTracksBy (pixels);
}

int BrevoraVSTEditor::getPixelsPerQuarter() const
{
    int w = gridArea.getWidth();
    if (w <= 0)
        w = getWidth() - 200 - 30;
    w = std::max (100, w);
    return std::max (4, (int) ((int64_t) w * TicksPerQuarter / visibleTicks()));
}

int BrevoraVSTEditor::getTimelineWidth() const
{
    // On the scale the clips are drawn at (xOfQuarter), so that scrolling
    // reaches the last bar's end exactly and never past it.
    int w = gridArea.getWidth();
    if (w <= 0)
        w = std::max (100, getWidth() - 200 - 30);
    return (int) (timing().barStartTick (timelineBars()) * w / visibleTicks());
}

int BrevoraVSTEditor::timelineBars() const noexcept { return ArrangementRules::timelineBars (*shown); }

int BrevoraVSTEditor::getGridTicks() const { return GridDivision::ticksForId (gridBox.getSelectedId()); }

int BrevoraVSTEditor::snapTicksToGrid (int ticks) const { return GridDivision::snap (ticks, getGridTicks()); }
} // namespace brevora
