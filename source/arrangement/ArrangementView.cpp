/*
 * Shows the song as clip components over a scrolled and zoomed grid, and turns mouse, wheel and
 * keys into selection, scrolling and edits. Edits go to the song by clip id; showSong then matches
 * the components to the song, and resized works out the grid, limits the scroll positions and
 * places the clips. The conversions between pixels and time read the grid set there, so they
 * follow the last layout. Selection, tool, zoom and scroll live in one view state that the painter
 * and the gestures read as well. At most one gesture is held, from the press until its release or
 * until something ends it.
 */
#include "arrangement/ArrangementView.h"
#include "arrangement/ArrangementPainter.h"
#include "arrangement/ArrangementPress.h"
#include "engine/GridDivision.h"
#include "midifiles/MidiManager.h"
#include "transport/TransportBar.h"

namespace brevora
{
using namespace ArrangementGeometry;

ArrangementView::ArrangementView (ShownSong& song, const WindowMessages& windowMessages, TransportBar& transportBar)
    : shown (song)
    , messages (windowMessages)
    , transport (transportBar)
    , edits (*this, song, transportBar, windowMessages)
{
    // The mouse is the arrangement's over the ruler and the grid (hitTest),
    // the scroll bars' over them, and the window's elsewhere.
    setInterceptsMouseClicks (false, true);
    addAndMakeVisible (clipContainer);
    // Clips take no clicks themselves; presses reach the view, which finds the clip by its bounds
    // in clipAt.
    clipContainer.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (timelineBar);
    timelineBar.addListener (this);
    timelineBar.setAutoHide (false);
    // Added hidden, unlike the time bar: resized shows it once the lanes do not fit.
    addChildComponent (trackBar);
    trackBar.addListener (this);
    trackBar.setAutoHide (false);
}

ArrangementView::~ArrangementView()
{
    timelineBar.removeListener (this);
    trackBar.removeListener (this);
    // Dropped while the other members still exist, since a gesture holds a reference to this view
    // and may put back what it showed as it goes.
    gesture.reset();
}

//==============================================================================
// Showing the song

void ArrangementView::showSong()
{
    const auto& a = shown.get();

    // Components are kept by clip id, so a clip that stays in the song keeps its component, and
    // pointers to it in the selection remain good.
    std::unordered_map<uint64_t, std::unique_ptr<ClipComponent>> old;
    old.reserve (clipViews.size());
    for (auto& clip : clipViews)
    {
        // Read before the move: within one call the pointer could be emptied before the id was
        // fetched.
        const auto id = clip->clipId();
        old.emplace (id, std::move (clip));
    }
    clipViews.clear();
    clipViews.reserve (a.clips.size());
    for (const auto& songClip : a.clips)
    {
        if (const auto it = old.find (songClip->id); it != old.end())
        {
            it->second->show (songClip);
            // Pushed in the song's order whether reused or new, which the dimming loop below
            // counts on.
            clipViews.push_back (std::move (it->second));
            old.erase (it);
        }
        else
        {
            clipViews.push_back (std::make_unique<ClipComponent> (songClip));
            clipContainer.addAndMakeVisible (*clipViews.back());
        }
    }

    if (!old.empty())
    {
        // What is left in the old map is no longer in the song. These components live until the
        // function returns, so the selection and the gesture can let go of them first.
        std::unordered_set<const ClipComponent*> gone;
        for (const auto& [id, view] : old)
            gone.insert (view.get());
        forgetSelection (gone);
        // Replacing a whole song of many clips stays linear.
        if ((size_t) clipContainer.getNumChildComponents() == old.size())
            clipContainer.removeAllChildren();
        else
            for (const auto& [id, view] : old)
                clipContainer.removeChildComponent (view.get());
    }

    // Holds plain pointers into clipViews, so it is built again whenever that list is.
    clipsById.clear();
    clipsById.reserve (clipViews.size());
    for (const auto& clip : clipViews)
        clipsById.emplace (clip->clipId(), clip.get());

    const auto views = a.views();
    // Views and components are paired by index, so both have to follow the order of the song's
    // clips.
    for (size_t i = 0; i < clipViews.size(); ++i)
        clipViews[i]->setDimmed (!views[i].audible);

    // A full layout, as the number of tracks and the length of the timeline may have changed along
    // with the clips.
    resized();
    repaint();
}

// Null for an id that is not shown. Several methods also use it to test a component: if looking up
// its id yields another pointer or none, the component is not one of the song's and is left alone.
ClipComponent* ArrangementView::findClip (uint64_t clipId) const noexcept
{
    const auto it = clipsById.find (clipId);
    return it != clipsById.end() ? it->second : nullptr;
}

ClipComponent* ArrangementView::clipAt (juce::Point<int> point) const
{
    // From the view's coordinates to the container's, in which the clips lie. Where clips overlap,
    // the first in song order is returned.
    const auto c = clipContainer.getLocalPoint (this, point);
    for (const auto& clip : clipViews)
        if (clip->getBounds().contains (c))
            return clip.get();
    return nullptr;
}

std::vector<ClipView> ArrangementView::viewsOf (const std::vector<ClipComponent*>& list) const
{
    std::vector<ClipView> views;
    for (const auto* clip : list)
        if (clip != nullptr)
        {
            // The view points to the component's notes and controls, so the result must not
            // outlive the clips it was made from.
            views.push_back ({ clip->track(), clip->startQ(), clip->lengthQ(), &clip->notes(), clip->clipId(), clip->muted() });
            views.back().controls = &clip->controls();
        }
    return withTrackSettings (std::move (views), shown.get().settings.tracks);
}

//==============================================================================
// Edits

ClipComponent* ArrangementView::addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes)
{
    const auto id = commands().addClip ({ track, startQ, lengthQ, std::move (notes) });
    // The component is found only if showSong has already run for this change, since nothing else
    // adds to the index.
    return id ? findClip (*id) : nullptr;
}

void ArrangementView::removeClips (const std::vector<ClipComponent*>& toRemove)
{
    // All ids are gathered before the command runs, because the removal leads to showSong, which
    // destroys the components the pointers name. Null entries and components not in the song are
    // skipped.
    std::vector<uint64_t> ids;
    for (auto* clip : toRemove)
        if (clip != nullptr && findClip (clip->clipId()) == clip)
            ids.push_back (clip->clipId());
    commands().removeClips (ids);
}

void ArrangementView::removeClip (ClipComponent* clip) { removeClips ({ clip }); }

void ArrangementView::clearClips()
{
    std::vector<ClipComponent*> all;
    for (const auto& clip : clipViews)
        all.push_back (clip.get());
    removeClips (all);
}

void ArrangementView::setClipMuted (ClipComponent* clip, bool shouldBeMuted)
{
    if (clip != nullptr && findClip (clip->clipId()) == clip)
        commands().setClipMuted (clip->clipId(), shouldBeMuted);
}

bool ArrangementView::clipOverlaps (int track, int startQ, int lengthQ, const ClipComponent* ignore) const noexcept
{
    // An id of 0 stands for no clip to leave out of the test.
    return ArrangementRules::overlaps (shown.get(), track, startQ, lengthQ, ignore != nullptr ? ignore->clipId() : 0);
}

bool ArrangementView::hasRoomFor (size_t notesOfNewClips, size_t newClips) const
{
    return ArrangementRules::hasRoomFor (shown.get(), notesOfNewClips, newClips);
}

bool ArrangementView::undo()
{
    // The gesture goes first, so that it puts back its preview before the song changes beneath it;
    // redo does the same.
    endGesture();
    return getSong().undo();
}

bool ArrangementView::redo()
{
    endGesture();
    return getSong().redo();
}

void ArrangementView::setLoop (LoopRange range)
{
    getSong().setLoop (range);
    repaint();
}

void ArrangementView::commitPlacements (const juce::String& name, const std::vector<ClipComponent*>& moved)
{
    // Where the previews show is what the song takes; then the views show the song.
    std::vector<ArrangementRules::Placement> placements;
    for (auto* clip : moved)
        if (clip != nullptr && findClip (clip->clipId()) == clip && clip->isPreviewing())
        {
            // Read before endPreview, because track, start and length give the previewed place
            // only while the preview lasts.
            placements.push_back ({ clip->clipId(), clip->track(), clip->startQ(), clip->lengthQ() });
            clip->endPreview();
        }
    // When the song refuses the placements no change follows to trigger a layout, so the clips are
    // put back to their places here.
    if (!placements.empty() && !commands().placeClips (name, placements))
    {
        layoutClips();
        repaint();
    }
}

std::vector<ArrangementRules::Placement> ArrangementView::placementsOf (const std::vector<ClipComponent*>& list) const
{
    std::vector<ArrangementRules::Placement> result;
    for (auto* clip : list)
        if (clip != nullptr)
            result.push_back ({ clip->clipId(), clip->clip().record.track, clip->clip().record.startQ, clip->clip().record.lengthQ });
    return result;
}

//==============================================================================
// Selection and the clipboard

bool ArrangementView::isSelected (const ClipComponent* clip) const
{
    const auto& group = viewState.selectedClips;
    return clip != nullptr && (clip == viewState.selectedClip || std::find (group.begin(), group.end(), clip) != group.end());
}

void ArrangementView::selectOnly (ClipComponent* clip)
{
    // Does not repaint; callers do so where the change has to show.
    viewState.selectedClips.clear();
    viewState.selectedClip = clip;
}

void ArrangementView::forgetSelection (const std::unordered_set<const ClipComponent*>& gone)
{
    auto& group = viewState.selectedClips;
    // Steps here run while the components still exist, so the gesture can be asked about them and
    // dropped. If the main clip is gone but others of the group remain, the first of those becomes
    // the main one.
    if (gone.count (viewState.selectedClip) > 0)
        viewState.selectedClip = nullptr;
    if (gesture != nullptr && gesture->holdsAnyOf (gone))
        gesture.reset();
    group.erase (std::remove_if (group.begin(), group.end(), [&gone] (auto* c) { return gone.count (c) > 0; }), group.end());
    if (viewState.selectedClip == nullptr && !group.empty())
        viewState.selectedClip = group.front();
}

std::vector<ClipComponent*> ArrangementView::selectionInOrder() const
{
    // Walks the song's clips and not the group, so the result is in song order whatever order the
    // clips were clicked in.
    std::vector<ClipComponent*> chosen;
    for (const auto& clip : clipViews)
        if (isSelected (clip.get()))
            chosen.push_back (clip.get());
    return chosen;
}

void ArrangementView::selectAllClips()
{
    viewState.selectedClips.clear();
    for (const auto& clip : clipViews)
        viewState.selectedClips.push_back (clip.get());
    viewState.selectedClip = viewState.selectedClips.empty() ? nullptr : viewState.selectedClips.front();
    repaint();
}

void ArrangementView::clearClipSelection()
{
    selectOnly (nullptr);
    repaint();
}

void ArrangementView::deleteSelectedClip()
{
    auto* selected = viewState.selectedClip;
    // Passes the live selection, which shrinks while the removal runs; removeClips has copied the
    // ids out by then. With fewer than two clips in the group, the main clip decides.
    if (viewState.selectedClips.size() >= 2)
        removeClips (viewState.selectedClips);
    else if (selected != nullptr && findClip (selected->clipId()) == selected)
        removeClips ({ selected });
    else
        return;
    selectOnly (nullptr);
    repaint();
}

bool ArrangementView::copySelectedClips() { return edits.copySelected(); }

bool ArrangementView::cutSelectedClips() { return edits.cutSelected(); }

bool ArrangementView::pasteClips() { return edits.paste(); }

bool ArrangementView::duplicateSelectedClips() { return edits.duplicateSelected(); }

void ArrangementView::revealClip (const ClipComponent* clip)
{
    if (clip == nullptr || grid.getWidth() <= 0)
        return;
    // Scrolled so that the clip's start shows a little in from the left edge,
    // and its lane within the lanes that show.
    auto& scroll = viewState.scrollOffset;
    const int left = xOfQuarter (clip->startQ()), right = xOfQuarter (clip->startQ() + clip->lengthQ());
    // Scrolls when the start is out of sight, or when the end is cut off although the whole clip
    // would fit. On an 800 pixel grid at scroll 0, a clip from 700 to 900 scrolls to 700 - 80 =
    // 620 and then shows from 80 to 280.
    if (left < 0 || left >= grid.getWidth() || (right > grid.getWidth() && right - left <= grid.getWidth()))
        scroll = std::max (0, scroll + left - grid.getWidth() / 10);
    const int lane = juce::jlimit (0, std::max (0, numTracks() - 1), clip->track() - 1);
    // The lanes move only as far as needed. For lane 5 in a grid 200 high at scroll 0, the top is
    // 250, so the scroll becomes 250 + 50 - 200 = 100.
    const int top = TrackHeight * lane - viewState.trackScroll;
    if (top < 0)
        viewState.trackScroll += top;
    else if (top + TrackHeight > grid.getHeight())
        viewState.trackScroll += top + TrackHeight - grid.getHeight();
    resized(); // within the limits again
    timelineBar.setCurrentRangeStart ((double) scroll, juce::dontSendNotification);
}

std::vector<ClipRecord> ArrangementView::clipsForScore (bool& selectedOnly) const
{
    auto chosen = selectionInOrder();
    // With nothing selected the whole song is taken, and the flag tells the caller which of the
    // two it got.
    selectedOnly = !chosen.empty();
    if (!selectedOnly)
        for (const auto& clip : clipViews)
            chosen.push_back (clip.get());

    std::vector<ClipRecord> records;
    for (const auto* clip : chosen)
        records.push_back (clip->clip().record);
    return records;
}

void ArrangementView::showClipMenu (ClipComponent& clip)
{
    // The clip commands, on the clip under the pointer (which becomes the selection).
    if (!isSelected (&clip))
    {
        // Only a clip outside the selection replaces it, so Duplicate and Delete on a member of a
        // group apply to the whole group.
        selectOnly (&clip);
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
    // The menu answers later, when the clip may be gone, so it keeps the id and looks the clip up
    // again. The safe pointer does the same for the view itself.
    const auto id = clip.clipId();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&clip),
                        [safe = juce::Component::SafePointer<ArrangementView> (this), id] (int chosen)
                        {
                            if (safe != nullptr)
                                safe->runClipCommand (id, chosen);
                        });
}

void ArrangementView::runClipCommand (uint64_t clipId, int command)
{
    auto* c = findClip (clipId);
    if (c == nullptr)
        return;
    // The numbers are the menu's item ids from showClipMenu and have to change with them. Closing
    // the menu without a choice gives 0 and does nothing.
    switch (command)
    {
        case 1:
            selectOnly (c);
            if (onOpenClip)
                onOpenClip (*c);
            break;
        case 2:
            setClipMuted (c, !c->muted());
            break;
        case 3:
            // The selection can change while the menu is open, so it is checked again before
            // acting on it.
            if (!isSelected (c))
                selectOnly (c);
            duplicateSelectedClips();
            break;
        case 4:
            if (!isSelected (c))
                selectOnly (c);
            deleteSelectedClip();
            break;
        case 5:
            if (onExportClip)
                onExportClip (*c);
            break;
        default:
            break;
    }
}

//==============================================================================
// Tools, zoom and scroll

void ArrangementView::setTool (EditTool tool)
{
    viewState.tool = tool;
    if (onToolChanged)
        onToolChanged (tool);
}

// The anchor is the grid's left edge, so the time shown there stays put. From 32 bars the steps go
// to 25 and then 20.
void ArrangementView::zoomIn() { zoomTo (zoomedIn (viewState.visibleBars), grid.getX()); }

// Zoomed out all the way, the whole timeline fits across the grid.
void ArrangementView::zoomOut() { zoomTo (zoomedOut (viewState.visibleBars), grid.getX()); }

void ArrangementView::zoomToFit()
{
    const auto lastEnd = ArrangementRules::lastClipEndQ (shown.get());
    // An empty song has no end to fit, so it falls back to the default zoom, still limited to the
    // timeline's length.
    const int bars = lastEnd > 0 ? timing().barsToCover (lastEnd * TicksPerQuarter) : DefaultVisibleBars;
    viewState.visibleBars = juce::jlimit (MinVisibleBars, timelineBars(), bars);
    viewState.scrollOffset = 0;
    resized();
    repaint();
}

void ArrangementView::zoomTo (int bars, int anchorX)
{
    auto& scroll = viewState.scrollOffset;
    bars = juce::jlimit (MinVisibleBars, std::max (MinVisibleBars, timelineBars()), bars);
    if (bars == viewState.visibleBars || grid.getWidth() <= 0)
        return;
    // The quarter under the anchor stays under it.
    const int into = juce::jlimit (0, grid.getWidth(), anchorX - grid.getX());
    // Worked out in the old zoom, before visibleBars changes. On 800 pixels with 128 quarters
    // showing and no scroll, an anchor 400 pixels in is quarter 64. With 100 quarters showing,
    // that quarter lies at pixel 512, so the scroll becomes 512 - 400 = 112.
    const double q = (double) (into + scroll) * visibleQuarters() / grid.getWidth();
    viewState.visibleBars = bars;
    scroll = (int) std::lround (q * grid.getWidth() / visibleQuarters()) - into;
    // The timeline's width is already that of the new zoom. Near either end this limit wins, and
    // the anchor may shift.
    scroll = juce::jlimit (0, std::max (0, getTimelineWidth() - grid.getWidth()), scroll);
    // Sent without notification, so scrollBarMoved does not run in the middle of the zoom.
    timelineBar.setCurrentRangeStart ((double) scroll, juce::dontSendNotification);
    resized();
    repaint();
}

void ArrangementView::scrollBarMoved (juce::ScrollBar* bar, double newRangeStart)
{
    // A position between pixels is cut: 100.7 becomes 100. The layout then sets the bar to 100 as
    // well, and a callback from that finds nothing left to change.
    if (bar == &timelineBar)
        viewState.scrollOffset = (int) newRangeStart;
    else if (bar == &trackBar)
        viewState.trackScroll = (int) newRangeStart;
    else
        return;
    resized();
    repaint();
}

void ArrangementView::scrollTracksBy (int pixels)
{
    // The limit is 0 when all lanes fit, which makes the call do nothing.
    const int limit = std::max (0, TrackHeight * numTracks() - grid.getHeight());
    const int next = juce::jlimit (0, limit, viewState.trackScroll + pixels);
    if (next == viewState.trackScroll)
        return;
    viewState.trackScroll = next;
    resized();
    repaint();
}

void ArrangementView::scrollTimeBy (int pixels)
{
    const int limit = std::max (0, getTimelineWidth() - grid.getWidth());
    const int next = juce::jlimit (0, limit, viewState.scrollOffset + pixels);
    if (next == viewState.scrollOffset)
        return;
    viewState.scrollOffset = next;
    resized();
    repaint();
}

void ArrangementView::scrollTimeTo (int pixels)
{
    const int limit = std::max (0, getTimelineWidth() - grid.getWidth());
    // Unlike scrollTimeBy this takes a position on the timeline, not a distance, and lays out even
    // if the position stays the same.
    viewState.scrollOffset = juce::jlimit (0, limit, pixels);
    timelineBar.setCurrentRangeStart ((double) viewState.scrollOffset, juce::dontSendNotification);
    resized();
    repaint();
}

//==============================================================================
// Geometry

void ArrangementView::resized()
{
    const int n = numTracks();
    // The grid comes first, because the scroll limits, the timeline's width and the clip positions
    // below are all worked out from it.
    grid = gridAreaFor (getLocalBounds(), n);
    clipContainer.setBounds (grid);

    // The lanes scroll when they do not fit; the headers scroll with them.
    auto& trackScroll = viewState.trackScroll;
    const int lanesHeight = TrackHeight * n;
    // Adding height or removing tracks can leave the scroll too far down. Eight tracks need 400
    // pixels; in a grid 300 high the scroll stops at 100.
    trackScroll = juce::jlimit (0, std::max (0, lanesHeight - grid.getHeight()), trackScroll);
    trackBar.setVisible (lanesHeight > grid.getHeight());
    // Fills the strip that gridAreaFor takes off the grid's right edge when the lanes do not fit.
    trackBar.setBounds (grid.getRight(), grid.getY(), TrackScrollBarWidth, grid.getHeight());
    trackBar.setRangeLimits (0.0, (double) std::max (lanesHeight, grid.getHeight()), juce::dontSendNotification);
    trackBar.setCurrentRange ((double) trackScroll, (double) grid.getHeight(), juce::dontSendNotification);
    trackBar.setSingleStepSize ((double) TrackHeight / 2);

    timelineBar.setBounds (grid.getX(), grid.getBottom(), grid.getWidth(), TimelineScrollBarHeight);
    const int timelineWidth = getTimelineWidth();
    // A view that now reaches past the end (zoomed out, the song shorter)
    // comes back to it.
    auto& scroll = viewState.scrollOffset;
    scroll = juce::jlimit (0, std::max (0, timelineWidth - grid.getWidth()), scroll);
    timelineBar.setRangeLimits (0.0, (double) timelineWidth);
    // Near the end, the part shown is no longer than what is left of the timeline.
    timelineBar.setCurrentRange ((double) scroll, (double) std::min (grid.getWidth(), timelineWidth - scroll));
    timelineBar.setSingleStepSize ((double) getPixelsPerQuarter());

    // After both scroll positions are within limits, since the clip bounds include them.
    layoutClips();
    if (onTrackScrolled)
        onTrackScrolled (trackScroll);
}

void ArrangementView::layoutClips()
{
    for (const auto& clip : clipViews)
        clip->setBounds (clipBoundsFor (*clip));
}

juce::Rectangle<int> ArrangementView::clipBoundsFor (const ClipComponent& clip) const
{
    const int n = std::max (1, numTracks());
    // A clip on a track beyond the last is drawn in the last lane rather than outside the grid.
    const int lane = juce::jlimit (0, n - 1, clip.track() - 1);
    const int x1 = xOfQuarter (clip.startQ());
    // Added in 64 bits and limited, as a start near the largest int plus a length would overflow.
    const int x2 = xOfQuarter ((int) juce::jlimit<int64_t> (INT_MIN, INT_MAX, (int64_t) clip.startQ() + clip.lengthQ()));
    // The width is the difference of two rounded edges, so clips that follow each other meet
    // without a gap. Even a very short clip keeps one pixel. Vertically, 6 + 38 + 6 fills the
    // lane's 50 pixels.
    return { x1, TrackHeight * lane + ClipInset - viewState.trackScroll, std::max (1, x2 - x1), ClipHeight };
}

// Counts from the grid's left edge, as the clip container does, whereas xOfTick counts from the
// view's. Mixing them up shifts a result by the width of the track headers.
int ArrangementView::xOfQuarter (int q) const
{
    if (grid.getWidth() <= 0)
        return 0;
    // A restored clip may lie anywhere; far outside the timeline every
    // position draws the same, and the pixel stays within int.
    const int limited = juce::jlimit (-1000000, 1000000, q);
    // Multiplies in 64 bits before dividing, which keeps the fraction until the end and does not
    // overflow int.
    return (int) ((int64_t) limited * TicksPerQuarter * grid.getWidth() / visibleTicks()) - viewState.scrollOffset;
}

int ArrangementView::xOfTick (int64_t tick) const
{
    if (grid.getWidth() <= 0)
        return grid.getX();
    // The same limit as in xOfQuarter, expressed in ticks, so lines and clips agree on where a
    // time lies.
    const auto limited = juce::jlimit<int64_t> (-1000000LL * TicksPerQuarter, 1000000LL * TicksPerQuarter, tick);
    return grid.getX() + (int) (limited * grid.getWidth() / visibleTicks()) - viewState.scrollOffset;
}

// The pixel counts from the start of the song, so callers add the scroll offset first. The
// division cuts, so a tick turned into a pixel and back may come out slightly earlier.
int64_t ArrangementView::tickAtPixel (int pixel) const { return (int64_t) pixel * visibleTicks() / std::max (1, grid.getWidth()); }

int ArrangementView::quarterAtPixel (int pixel) const
{
    return (int) ((int64_t) pixel * visibleTicks() / ((int64_t) std::max (1, grid.getWidth()) * TicksPerQuarter));
}

int ArrangementView::getPixelsPerQuarter() const
{
    int w = grid.getWidth();
    if (w <= 0)
        w = getWidth() - GridLeft - 2 * GridMargin;
    w = std::max (100, w);
    // A whole number, good for the scroll bar's step but not for positions: 800 pixels over 128
    // quarters is 6.25, and counting with 6 would be 32 pixels off at the end.
    return std::max (4, (int) ((int64_t) w * TicksPerQuarter / visibleTicks()));
}

int ArrangementView::getTimelineWidth() const
{
    // On the scale the clips are drawn at (xOfQuarter), so that scrolling
    // reaches the last bar's end exactly and never past it.
    int w = grid.getWidth();
    if (w <= 0)
        w = std::max (100, getWidth() - GridLeft - 2 * GridMargin);
    // Bars count from 0, so the start of the bar after the last one is the timeline's end.
    return (int) (timing().barStartTick (timelineBars()) * w / visibleTicks());
}

int ArrangementView::timelineBars() const noexcept { return ArrangementRules::timelineBars (shown.get()); }

// Falls back to the default division while no callback supplies the grid.
int ArrangementView::getGridTicks() const { return gridTicks ? gridTicks() : GridDivision::ticksForId (GridDivision::DefaultId); }

int ArrangementView::snapTicksToGrid (int ticks) const { return GridDivision::snap (ticks, getGridTicks()); }

std::optional<int> ArrangementView::playheadX() const
{
    if (grid.getWidth() <= 0)
        return std::nullopt;

    // The grid's own scale: quarter q at q * width / quarters visible.
    const double q = transport.getPosition();
    const double x = grid.getX() + q * grid.getWidth() / visibleQuarters() - viewState.scrollOffset;
    // Both comparisons are false for a position that is not a number, so it needs a test of its
    // own; converting it to int would be undefined.
    if (x < grid.getX() || x > grid.getRight() || !std::isfinite (x))
        return std::nullopt;
    return (int) x;
}

void ArrangementView::seekToX (int x)
{
    if (grid.getWidth() <= 0)
        return;
    // The reverse of playheadX. A point left of the song's start gives a negative quarter, which
    // is raised to 0.
    const double q = (double) (x - grid.getX() + viewState.scrollOffset) * visibleQuarters() / grid.getWidth();
    transport.setPosition (std::max (0.0, q));
    repaint();
}

//==============================================================================
// What the gestures show

void ArrangementView::addPreviewClip (ClipComponent& preview)
{
    // The container does not own the preview and it is not in clipViews: clipAt does not find it,
    // layoutClips does not move it, and its owner has to remove it again.
    clipContainer.addAndMakeVisible (preview);
    preview.setBounds (clipBoundsFor (preview));
}

void ArrangementView::removePreviewClip (ClipComponent& preview) { clipContainer.removeChildComponent (&preview); }

bool ArrangementView::dragClipsOut (const std::vector<ClipComponent*>& list) { return onDragClipsOut && onDragClipsOut (list); }

void ArrangementView::endGesture() { gesture.reset(); }

void ArrangementView::showDropMark (std::optional<DropMark> mark)
{
    dropMark = std::move (mark);
    repaint();
}

//==============================================================================
// Painting

void ArrangementView::paint (juce::Graphics& g) { ArrangementPainter (*this).paintGrid (g); }

void ArrangementView::paintOverChildren (juce::Graphics& g)
{
    // The playhead and the gesture's marks lie above the clips.
    ArrangementPainter (*this).paintPlayhead (g);
    if (gesture != nullptr)
        gesture->paintOver (g);
}

//==============================================================================
// Mouse and keys

bool ArrangementView::hitTest (int x, int y)
{
    // A layer over the window: the mouse is the arrangement's over the ruler
    // and the grid, out to the window's right edge (a clip at the timeline's
    // end has its resize zone there) and on the grid's bottom edge, and the
    // scroll bars' over them.
    const juce::Rectangle<int> area (grid.getX(), grid.getY() - RulerHeight, getWidth() - grid.getX(), grid.getHeight() + RulerHeight + 1);
    // The area is one pixel taller than ruler and grid, for the bottom edge. Elsewhere the base
    // class answers: with the view's own clicks turned off, it says yes only over a child that
    // takes them, and other presses go to the window behind.
    return area.contains (x, y) || Component::hitTest (x, y);
}

void ArrangementView::mouseDown (const juce::MouseEvent& e)
{
    // The keyboard focus comes with the first click, never when the window
    // opens; the window holds it and hands the arrangement its keys.
    if (auto* window = getParentComponent(); window != nullptr && isShowing() && !window->hasKeyboardFocus (true))
        window->grabKeyboardFocus();

    // Dropped before the next one is made. Assigning alone would build the new gesture first, and
    // the old one would then put back its state over it.
    gesture.reset();
    gesture = ArrangementPress::gestureFor (*this, e);
}

void ArrangementView::mouseDrag (const juce::MouseEvent& e)
{
    // False means the gesture has ended itself, so it is dropped without a release.
    if (gesture != nullptr && !gesture->drag (e.getPosition()))
        gesture.reset();
}

void ArrangementView::mouseUp (const juce::MouseEvent&)
{
    // Taken out first: completing may end gestures (an undoable edit does).
    if (const auto ending = std::move (gesture))
        ending->release();
}

void ArrangementView::mouseDoubleClick (const juce::MouseEvent& e)
{
    // A double-click on the ruler fits the song into the view; one on the
    // selected clip opens it; one on empty grid does nothing.
    const auto p = e.getPosition();
    if (rulerArea().contains (p))
    {
        // The second press has already started a seek or loop gesture, which must not carry on
        // over the changed zoom.
        gesture.reset();
        zoomToFit();
        return;
    }
    auto* selected = viewState.selectedClip;
    if (viewState.tool == EditTool::Select && selected != nullptr && clipAt (p) == selected && onOpenClip)
        onOpenClip (*selected);
}

void ArrangementView::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.getPosition();
    if (viewState.tool == EditTool::Resize && grid.contains (p))
    {
        const auto c = p - grid.getPosition();
        // The same zone test as the press uses, so where the cursor changes a press does start a
        // resize.
        for (const auto& clip : clipViews)
            if (inResizeZone (clip->getBounds(), c))
            {
                setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
                return;
            }
    }
    setMouseCursor (juce::MouseCursor::NormalCursor);
}

void ArrangementView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // The stronger of the two axes counts, and the vertical one when they are equal.
    const float delta = std::abs (wheel.deltaY) >= std::abs (wheel.deltaX) ? wheel.deltaY : wheel.deltaX;
    if (juce::exactlyEqual (delta, 0.0f))
        return;
    const auto p = e.getEventRelativeTo (this).getPosition();
    // Ctrl+wheel zooms around the pointer, Shift+wheel (or a sideways wheel)
    // scrolls the time, the wheel scrolls the tracks (the time when they all show).
    if (e.mods.isCommandDown())
    {
        zoomTo (delta > 0 ? zoomedIn (viewState.visibleBars) : zoomedOut (viewState.visibleBars), p.x);
        return;
    }
    // A full wheel unit is 240 pixels. The sign turns, so a positive delta moves back towards the
    // start or the first track: 0.25 scrolls by -60.
    const int pixels = -juce::roundToInt (delta * 240.0f);
    const bool tracksScroll = TrackHeight * numTracks() > grid.getHeight();
    if (e.mods.isShiftDown() || std::abs (wheel.deltaX) > std::abs (wheel.deltaY) || !tracksScroll)
        scrollTimeBy (pixels);
    else
        scrollTracksBy (pixels);
}

bool ArrangementView::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const auto code = key.getKeyCode();
    const bool selecting = viewState.tool == EditTool::Select;
    const bool anySelected = viewState.selectedClip != nullptr || !viewState.selectedClips.empty();

    // Taken only with the Select tool and something selected; otherwise the key is left for
    // others.
    if ((code == juce::KeyPress::deleteKey || code == juce::KeyPress::backspaceKey) && selecting && anySelected)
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
        // The key code may be a small letter, so it is raised first. Each command's own result is
        // returned, so a key that did nothing is passed on. Paste works with any tool; the others
        // need Select.
        switch (juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) code))
        {
            case 'C':
                return selecting && copySelectedClips();
            case 'X':
                return selecting && cutSelectedClips();
            case 'V':
                return pasteClips();
            case 'D':
                return selecting && duplicateSelectedClips();
            default:
                break;
        }
    }

    if (mods.isCommandDown() && (code == 'A' || code == 'a'))
    {
        // Without clips there is nothing to select, and the key is passed on.
        if (clipViews.empty())
            return false;
        selectAllClips();
        return true;
    }

    if ((code == 'F' || code == 'f') && !mods.isAnyModifierKeyDown())
    {
        zoomToFit();
        return true;
    }

    // Consumed only when it clears a selection, so that Esc otherwise stays free for whoever gets
    // the key next.
    if (code == juce::KeyPress::escapeKey && anySelected)
    {
        clearClipSelection();
        return true;
    }

    return false;
}
} // namespace brevora
