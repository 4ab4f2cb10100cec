#pragma once

#include "arrangement/ArrangementGeometry.h"
#include "arrangement/ArrangementViewState.h"
#include "arrangement/ClipComponent.h"
#include "arrangement/ClipEdits.h"
#include "engine/ArrangementRules.h"
#include "engine/ClipView.h"
#include "engine/LoopRange.h"
#include "engine/ShownSong.h"
#include "widgets/WindowMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace brevora
{
class ArrangementGesture;
class TransportBar;

// The arrangement: the bar ruler, the lanes with their clips, and the scroll
// bars. It is a layer over the whole window, so that its coordinates are the
// window's, but it takes the mouse only over the ruler and the grid. It shows
// the song the window shows and edits it with commands made against that
// version; what it keeps itself is view state (tool, zoom, scroll, selection)
// and the gesture in progress. Each gesture is a class of its own
// (ArrangementGesture), drawing is ArrangementPainter's.
class ArrangementView : public juce::Component, public juce::ScrollBar::Listener
{
public:
    ArrangementView (ShownSong& song, const WindowMessages& messages, TransportBar& transport);
    ~ArrangementView() override;

    //==========================================================================
    // The song
    // Makes the clip views match the song: a view stays while its clip does
    // (a selection or a gesture holding it stays valid), new clips get views,
    // those of clips that left go.
    void showSong();
    // A new song from the host: the gesture on the old one ends.
    void showReplacedSong() { endGesture(); }
    const Arrangement& shownSong() const noexcept { return shown.get(); }
    const SongTiming& timing() const noexcept { return shown.timing(); }
    SongCommands commands() const { return shown.commands(); }
    Song& getSong() const noexcept { return shown.getSong(); }
    const ClipList& clips() const noexcept { return clipViews; }
    size_t clipCount() const noexcept { return clipViews.size(); }
    ClipComponent* findClip (uint64_t clipId) const noexcept;
    ClipComponent* clipAt (juce::Point<int> point) const;
    int numTracks() const noexcept { return shown.get().numTracks; }
    // The component the clips' views lie in, over the grid.
    const juce::Component& getClipContainer() const noexcept { return clipContainer; }

    //==========================================================================
    // Edits, each one undoable step on the song
    ClipComponent* addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes = {});
    void removeClip (ClipComponent* clip);
    void removeClips (const std::vector<ClipComponent*>& toRemove);
    void clearClips();
    void setClipMuted (ClipComponent* clip, bool shouldBeMuted);
    bool clipOverlaps (int track, int startQ, int lengthQ, const ClipComponent* ignore) const noexcept;
    // Whether this many more clips with this many notes in all stay within
    // what an arrangement keeps.
    bool hasRoomFor (size_t notesOfNewClips, size_t newClips = 1) const;
    bool undo();
    bool redo();
    // The loop of the plug-in's own transport, in whole bars (Loop toggle and
    // ruler drags). Kept in the state.
    void setLoop (LoopRange range);
    LoopRange getLoop() const noexcept { return shown.get().settings.loop; }
    // Ends the gesture's previews and makes where they show one undoable step.
    void commitPlacements (const juce::String& name, const std::vector<ClipComponent*>& moved);
    std::vector<ArrangementRules::Placement> placementsOf (const std::vector<ClipComponent*>& list) const;

    //==========================================================================
    // Selection and the clipboard. Copy, cut, paste and duplicate are each one
    // undoable step; a paste or duplicate that would overlap a clip or leave
    // the tracks or the timeline is refused as a whole, with a message. False
    // when there was nothing to do (no selection, an empty clipboard).
    ArrangementViewState& state() noexcept { return viewState; }
    const ArrangementViewState& state() const noexcept { return viewState; }
    bool isSelected (const ClipComponent* clip) const;
    std::vector<ClipComponent*> selectionInOrder() const;
    void selectAllClips();
    void clearClipSelection();
    void deleteSelectedClip();
    bool copySelectedClips();
    bool cutSelectedClips();
    // The copied clips with their first at the playhead's quarter and their
    // top track on the selected clip's track (their own without a selection).
    bool pasteClips();
    // A copy of the selected clips right after the selection's end.
    bool duplicateSelectedClips();
    // What "Copy as Score" writes: the selected clips, or every clip when none
    // is selected (`selectedOnly` says which).
    std::vector<ClipRecord> clipsForScore (bool& selectedOnly) const;
    // Views of clips with their tracks' settings, for the files.
    std::vector<ClipView> viewsOf (const std::vector<ClipComponent*>& list) const;

    // The clip menu (a right-click on a clip), and its commands (1 open,
    // 2 mute, 3 duplicate, 4 delete, 5 export).
    void showClipMenu (ClipComponent& clip);
    void runClipCommand (uint64_t clipId, int command);

    //==========================================================================
    // Tools, zoom and scroll
    void setTool (EditTool tool);
    void zoomIn();
    void zoomOut();
    // The song fits the view (a double-click on the ruler, F).
    void zoomToFit();
    void zoomTo (int bars, int anchorX);
    void scrollTracksBy (int pixels);
    void scrollTimeBy (int pixels);
    // The timeline scrolled to this many pixels from its start (the Drag tool).
    void scrollTimeTo (int pixels);
    // Scrolls the view so that the clip shows (a paste or duplicate out of sight).
    void revealClip (const ClipComponent* clip);
    int getTrackScroll() const noexcept { return viewState.trackScroll; }
    juce::ScrollBar& timelineScrollBar() noexcept { return timelineBar; }
    juce::ScrollBar& trackScrollBar() noexcept { return trackBar; }
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    //==========================================================================
    // Geometry, in this component's (the window's) coordinates
    juce::Rectangle<int> gridArea() const noexcept { return grid; }
    juce::Rectangle<int> rulerArea() const noexcept { return ArrangementGeometry::rulerAbove (grid); }
    int getPixelsPerQuarter() const;
    int getTimelineWidth() const;
    // The timeline's length: it grows with the song, 8 bars past its last
    // clip, from 33 bars up to 999.
    int timelineBars() const noexcept;
    int timelineQuarters() const noexcept { return ArrangementRules::timelineQuarters (shown.get()); }
    int getGridTicks() const;
    int snapTicksToGrid (int ticks) const;
    // The grid shows visibleBars of the song's bars: this many ticks, or
    // quarters (not whole where a bar is not, as in 7/8).
    int64_t visibleTicks() const noexcept { return std::max<int64_t> (1, timing().barStartTick (viewState.visibleBars)); }
    double visibleQuarters() const noexcept { return (double) visibleTicks() / TicksPerQuarter; }
    // The whole quarters across the grid (rounded down where a bar is not whole).
    int quartersVisible() const noexcept { return (int) std::max<int64_t> (1, visibleTicks() / TicksPerQuarter); }
    int xOfQuarter (int q) const; // in the clips' container, from the grid's left edge
    // The x of a tick of the timeline, and the tick and whole quarter under a
    // pixel of the timeline (counted from its start, so x - grid x + scroll),
    // rounded toward 0.
    int xOfTick (int64_t tick) const;
    int64_t tickAtPixel (int pixel) const;
    int quarterAtPixel (int pixel) const;
    juce::Rectangle<int> clipBoundsFor (const ClipComponent& clip) const;
    void layoutClips();
    // The x of the transport position, or nothing when it is off the grid.
    std::optional<int> playheadX() const;
    void seekToX (int x);

    //==========================================================================
    // What the gestures show while they run
    void addPreviewClip (ClipComponent& preview);
    void removePreviewClip (ClipComponent& preview);
    // The clips leave the window as a file (a drag out of the grid); whether
    // the drag started.
    bool dragClipsOut (const std::vector<ClipComponent*>& list);
    // Whether a mouse gesture is in progress (it ends with its release).
    bool inGesture() const noexcept { return gesture != nullptr; }
    void endGesture();
    const WindowMessages& getMessages() const noexcept { return messages; }

    // Where a MIDI file would land while one is dragged over the grid.
    struct DropMark
    {
        juce::Rectangle<int> area;
        juce::String label;
    };
    void showDropMark (std::optional<DropMark> mark);
    const std::optional<DropMark>& getDropMark() const noexcept { return dropMark; }

    //==========================================================================
    // Set by the window
    // The grid the tools snap to (the toolbar's menu).
    std::function<int()> gridTicks;
    // The tool changed (a command or a key): the toolbar shows it.
    std::function<void (EditTool)> onToolChanged;
    // The lanes scrolled: the track headers follow.
    std::function<void (int trackScroll)> onTrackScrolled;
    std::function<void (ClipComponent&)> onOpenClip;
    std::function<void (ClipComponent&)> onExportClip;
    std::function<bool (const std::vector<ClipComponent*>&)> onDragClipsOut;

    //==========================================================================
    void resized() override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    // The arrangement's keys: Delete, the clipboard, undo and redo, select
    // all, F (fit), Esc. False for every other key.
    bool keyPressed (const juce::KeyPress& key) override;

private:
    ShownSong& shown;
    const WindowMessages& messages;
    TransportBar& transport;
    ArrangementViewState viewState;
    ClipList clipViews; // one view per clip, in the song's order
    std::unordered_map<uint64_t, ClipComponent*> clipsById;
    juce::Rectangle<int> grid;
    juce::Component clipContainer;
    juce::ScrollBar timelineBar { false };
    // The lanes scroll up and down when they do not fit the window.
    juce::ScrollBar trackBar { true };
    std::unique_ptr<ArrangementGesture> gesture;
    ClipEdits edits;
    std::optional<DropMark> dropMark;

    void selectOnly (ClipComponent* clip);
    void forgetSelection (const std::unordered_set<const ClipComponent*>& gone);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArrangementView)
};
} // namespace brevora
