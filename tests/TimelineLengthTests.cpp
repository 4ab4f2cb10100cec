// The timeline grows with the song: every tool stops at its current end, the
// scroll range and the zoom's widest view cover it, and the end moves out as
// clips reach it.
#include "EditorTestSupport.h"
#include "engine/ArrangementState.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;
using Clip = EditorHarness::Clip;

TEST (TimelineLength, GrowsEightBarsPastTheLastClipWithinItsBounds)
{
    const std::pair<int, int> cases[] = {
        { 0, 33 },     { 4, 33 },     { 100, 33 },   { 101, 34 },    { 104, 34 }, { 328, 90 },
        { 3960, 998 }, { 3964, 999 }, { 3996, 999 }, { 50000, 999 }, { -8, 33 },
    };
    for (const auto& [lastEnd, bars] : cases)
        EXPECT_EQ (timelineBarsFor (lastEnd), bars) << "last clip ending at quarter " << lastEnd;
}

namespace
{
// A song whose last clip (on track 4) makes the timeline `bars` long, shown at
// 22 bars across the 880-pixel grid (10 pixels a quarter) and scrolled to its
// end; a clip to move and one to resize lie in view and end before it.
struct LongSong
{
    int bars;
    Clip last;
    int moveStart, resizeStart;
};

const LongSong songs[] = { { 33, { 4, 96, 4 }, 60, 70 }, { 90, { 4, 324, 4 }, 300, 310 }, { 999, { 4, 3990, 4 }, 3950, 3960 } };

void scrollToTheEnd (EditorHarness& h)
{
    auto& e = *h.editor;
    parts (e).visibleBars = 22;
    e.resized();
    parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9);
    pumpMessages (30);
}

EditorHarness& withSong (EditorHarness& h, const LongSong& song, std::vector<Clip> others = {})
{
    others.push_back (song.last);
    for (const auto& c : others)
        arrangementOf (*h.editor).addClip (c.track, c.startQ, c.lengthQ);
    scrollToTheEnd (h);
    return h;
}
} // namespace

TEST (TimelineLength, ToolsScrollAndZoomStopAtTheCurrentEnd)
{
    for (const auto& song : songs)
    {
        SCOPED_TRACE (song.bars);
        const int end = song.bars * 4;

        {
            EditorHarness h;
            auto& e = *withSong (h, song).editor;
            EXPECT_EQ (arrangementOf (e).timelineBars(), song.bars);
            EXPECT_EQ (arrangementOf (e).getTimelineWidth(), 10 * end);
            EXPECT_EQ (parts (e).scrollOffset, 10 * end - 880);

            // Zoomed out all the way, the whole song fits across the grid.
            for (int i = 0; i < 1100; ++i)
                arrangementOf (e).zoomOut();
            EXPECT_EQ (parts (e).visibleBars, song.bars);
        }
        {
            // Drawing at the last quarter gives one quarter that cannot grow
            // past the end; the end then moves 8 bars past it (up to 999).
            EditorHarness h;
            withSong (h, song);
            arrangementOf (*h.editor).setTool (EditTool::Draw);
            h.gesture ({ h.xOf (end - 1), h.yOfLane (0) }, { { parts (*h.editor).gridArea.getRight() + 50, h.yOfLane (0) } });
            EXPECT_EQ (h.arrangement(), (std::vector<Clip> { song.last, { 1, end - 1, 1 } }));
            EXPECT_EQ (arrangementOf (*h.editor).timelineBars(), std::min (999, song.bars + 8));

            // Zoomed out past the end, a press beyond it draws nothing.
            auto& e = *h.editor;
            parts (e).visibleBars = arrangementOf (e).timelineBars() + 2;
            parts (e).timelineScrollBar.setCurrentRangeStart (0.0);
            pumpMessages (30);
            e.resized();
            const auto before = h.arrangement();
            h.gesture ({ h.xOf (arrangementOf (e).timelineQuarters() + 6), h.yOfLane (1) }, {});
            EXPECT_EQ (h.arrangement(), before);
        }
        {
            // A clip moved far right stops at the end as it stood.
            EditorHarness h;
            withSong (h, song, { { 2, song.moveStart, 4 } });
            h.gesture ({ h.xOf (song.moveStart + 1), h.yOfLane (1) }, { { parts (*h.editor).gridArea.getRight() - 2, h.yOfLane (1) } });
            EXPECT_EQ (h.arrangement().front(), (Clip { 2, end - 4, 4 }));
        }
        {
            // A clip resized far right reaches the end and no further.
            EditorHarness h;
            withSong (h, song, { { 3, song.resizeStart, 1 } });
            arrangementOf (*h.editor).setTool (EditTool::Resize);
            h.gesture ({ h.xOf (song.resizeStart + 1, -1), h.yOfLane (2) },
                       { { parts (*h.editor).gridArea.getRight() + 300, h.yOfLane (2) } });
            EXPECT_EQ (h.arrangement().front(), (Clip { 3, song.resizeStart, end - song.resizeStart }));
        }
    }
}

TEST (TimelineLength, PasteAndDuplicateGrowTheSongUpTo999Bars)
{
    EditorHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 3984, 8);
    arrangementOf (e).addClip (1, 0, 16);
    EXPECT_EQ (arrangementOf (e).timelineBars(), 999);

    // Sixteen bars copied from the start fit after the first clip; a copy
    // past quarter 3996 is refused as a whole.
    parts (e).selectedClip = parts (e).clips.back().get();
    EXPECT_TRUE (arrangementOf (e).duplicateSelectedClips());
    EXPECT_EQ (h.arrangement().back(), (Clip { 1, 16, 16 }));

    parts (e).selectedClip = parts (e).clips.front().get();
    parts (e).selectedClips.clear();
    juce::String refusal;
    messagesOf (e).showNotice = [&] (const juce::String& title, const juce::String&) { refusal = title; };
    const auto before = h.arrangement();
    arrangementOf (e).duplicateSelectedClips();
    EXPECT_EQ (h.arrangement(), before);
    EXPECT_EQ (refusal, "Duplicate Refused");
}

// Every road that makes clips stops at what an arrangement keeps, and says
// so; nothing is dropped silently later, when the state is saved and read.
TEST (TimelineLength, EveryNewClipStopsAtTheArrangementsLimit)
{
    std::vector<ClipSnapshot> clips;
    for (int i = 0; i < MaxArrangementClips; ++i)
        clips.push_back ({ 1 + i % 4, i / 4 % 999, 1, {} });
    const auto full = ArrangementState::toBinary (4, {}, clipViewsOf (clips));

    EditorHarness h;
    h.editor.reset();
    h.processor.setStateInformation (full.getData(), (int) full.getSize());
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    auto& e = *h.editor;
    ASSERT_EQ (parts (e).clips.size(), (size_t) MaxArrangementClips);
    juce::StringArray refusals;
    messagesOf (e).showNotice = [&] (const juce::String& title, const juce::String& text) { refusals.add (title + ": " + text); };

    // Drawing one more (on a free place: quarters past 999 hold no clip).
    parts (e).visibleBars = 8;
    e.resized();
    parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
    arrangementOf (e).setTool (EditTool::Draw);
    const int q = arrangementOf (e).timelineQuarters() - 2;
    h.gesture ({ h.xOf (q), h.yOfLane (0) }, { { h.xOf (q + 1), h.yOfLane (0) } });
    // Pasting and duplicating.
    parts (e).selectedClip = parts (e).clips.back().get();
    arrangementOf (e).copySelectedClips();
    arrangementOf (e).pasteClips();
    arrangementOf (e).duplicateSelectedClips();

    EXPECT_EQ (parts (e).clips.size(), (size_t) MaxArrangementClips);
    const auto limit = "an arrangement holds at most 20000 clips and 1000000 notes.";
    EXPECT_EQ (refusals,
               (juce::StringArray { juce::String ("Clip Refused: Cannot add a clip: ") + limit,
                                    juce::String ("Paste Refused: Cannot add these clips: ") + limit,
                                    juce::String ("Duplicate Refused: Cannot add these clips: ") + limit }));

    // What the host saves reads back whole.
    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    const auto read = ArrangementState::readBlock (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (read.ours.has_value());
    EXPECT_EQ (read.ours->arrangement.clips.size(), (size_t) MaxArrangementClips);
}

// A clip is always at least a quarter long: a resize of a clip restored at
// the very end of the timeline, zoomed out, keeps one.
TEST (TimelineLength, AResizeAtTheEndKeepsAQuarter)
{
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary (
        *juce::parseXML ("<BrevoraVSTState><Clip track='1' startQ='3996' lengthQ='3'/></BrevoraVSTState>"), block);
    EditorHarness h;
    h.editor.reset();
    h.processor.setStateInformation (block.getData(), (int) block.getSize());
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    auto& e = *h.editor;
    for (int i = 0; i < 1100; ++i)
        arrangementOf (e).zoomOut();
    arrangementOf (e).setTool (EditTool::Resize);
    const auto b = parts (e).clips.front()->getBounds();
    const auto g = parts (e).gridArea;
    h.gesture ({ g.getX() + b.getRight(), h.yOfLane (0) }, { { g.getX() + b.getX() - 40, h.yOfLane (0) } });
    EXPECT_GE (parts (e).clips.front()->lengthQ(), 1);
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 3996, 1 } }));

    juce::MemoryBlock saved;
    h.processor.getStateInformation (saved);
    const auto read = ArrangementState::readBlock (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (read.ours.has_value());
    EXPECT_EQ (read.ours->arrangement.clips.front().lengthQ, 1);
}

// The scroll range is on the scale the clips are drawn at: at 999 bars the
// view reaches the last bar exactly, and zoomed out all the way nothing
// scrolls the clips off the grid.
TEST (TimelineLength, TheScrollRangeReachesTheLastBarAndNoFurther)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* last = arrangementOf (e).addClip (1, MaxTimelineQuarters - 4, 4);
    ASSERT_EQ (arrangementOf (e).timelineBars(), MaxTimelineBars);
    const auto g = parts (e).gridArea;
    for (const int bars : { 32, 8, 1 })
    {
        SCOPED_TRACE (bars);
        parts (e).visibleBars = bars;
        e.resized();
        parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
        EXPECT_EQ (last->getRight(), g.getWidth());
    }
    for (int i = 0; i < 1100; ++i)
        arrangementOf (e).zoomOut();
    parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
    EXPECT_EQ (parts (e).scrollOffset, 0);
    EXPECT_LE (last->getRight(), g.getWidth());
}

// In other meters the timeline counts the song's bars: 8 past the bar the last
// clip ends in, 33 to 999 of them; the tools stop at the last whole quarter
// those bars hold, and zoomed out all the way the whole timeline fits.
TEST (TimelineLength, CountsTheSongsBarsInEveryMeter)
{
    struct Case
    {
        TimeSignature meter;
        int lastEnd;      // the last clip's end, in quarters
        int bars;         // the timeline, worked out by hand
        int lastQuarters; // the whole quarters those bars hold
    };
    const Case cases[] = {
        { { 3, 4 }, 75, 33, 99 },      // 25 bars of three quarters
        { { 3, 4 }, 76, 34, 102 },     // into the 26th
        { { 6, 8 }, 76, 34, 102 },     // the same bar as 3/4
        { { 7, 8 }, 87, 33, 115 },     // 24.9 bars of 3.5 quarters; 33 bars hold 115.5
        { { 7, 8 }, 88, 34, 119 },     // into the 26th
        { { 12, 8 }, 150, 33, 198 },   // 25 bars of six quarters
        { { 5, 4 }, 500, 108, 540 },   // 100 bars
        { { 2, 2 }, 101, 34, 136 },    // bars of four quarters, as 4/4
        { { 7, 8 }, 3430, 988, 3458 }, // 980 bars exactly
        { { 7, 8 }, 3490, 999, 3496 }, // the end: 999 bars hold 3496.5 quarters
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString() + " ending at " + juce::String (c.lastEnd));
        EditorHarness h;
        auto& e = *h.editor;
        ASSERT_EQ (arrangementOf (e).commands().setMeter (c.meter), SongCommands::MeterChange::made);
        arrangementOf (e).addClip (4, c.lastEnd - 2, 2);
        EXPECT_EQ (arrangementOf (e).timelineBars(), c.bars);
        EXPECT_EQ (arrangementOf (e).timelineQuarters(), c.lastQuarters);

        // Zoomed out all the way: the bars all fit across the grid.
        for (int i = 0; i < 1100; ++i)
            arrangementOf (e).zoomOut();
        EXPECT_EQ (parts (e).visibleBars, c.bars);
        EXPECT_EQ (arrangementOf (e).getTimelineWidth(), parts (e).gridArea.getWidth());

        // A clip drawn far right stops at the last whole quarter.
        parts (e).visibleBars = 8;
        e.resized();
        parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
        arrangementOf (e).setTool (EditTool::Draw);
        const int from = c.lastQuarters - 1;
        h.gesture ({ h.xOf (from) + 2, h.yOfLane (0) }, { { parts (e).gridArea.getRight() + 50, h.yOfLane (0) } });
        EXPECT_EQ (h.arrangement().back(), (Clip { 1, from, 1 }));
    }
}
