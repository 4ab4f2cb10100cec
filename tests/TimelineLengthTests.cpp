// The timeline grows with the song: every tool stops at its current end, the
// scroll range and the zoom's widest view cover it, and the end moves out as
// clips reach it.
#include "EditorTestSupport.h"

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
    probe (e).visibleBars = 22;
    e.resized();
    probe (e).timelineScrollBar.setCurrentRangeStart (1.0e9);
    pumpMessages (30);
}

EditorHarness& withSong (EditorHarness& h, const LongSong& song, std::vector<Clip> others = {})
{
    others.push_back (song.last);
    for (const auto& c : others)
        h.editor->addClip (c.track, c.startQ, c.lengthQ);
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
            EXPECT_EQ (e.timelineBars(), song.bars);
            EXPECT_EQ (e.getTimelineWidth(), 10 * end);
            EXPECT_EQ (probe (e).scrollOffset, 10 * end - 880);

            // Zoomed out all the way, the whole song fits across the grid.
            for (int i = 0; i < 1100; ++i)
                e.zoomOut();
            EXPECT_EQ (probe (e).visibleBars, song.bars);
        }
        {
            // Drawing at the last quarter gives one quarter that cannot grow
            // past the end; the end then moves 8 bars past it (up to 999).
            EditorHarness h;
            withSong (h, song);
            h.editor->setTool (EditTool::Draw);
            h.gesture ({ h.xOf (end - 1), h.yOfLane (0) }, { { probe (*h.editor).gridArea.getRight() + 50, h.yOfLane (0) } });
            EXPECT_EQ (h.arrangement(), (std::vector<Clip> { song.last, { 1, end - 1, 1 } }));
            EXPECT_EQ (h.editor->timelineBars(), std::min (999, song.bars + 8));

            // Zoomed out past the end, a press beyond it draws nothing.
            auto& e = *h.editor;
            probe (e).visibleBars = e.timelineBars() + 2;
            probe (e).timelineScrollBar.setCurrentRangeStart (0.0);
            pumpMessages (30);
            e.resized();
            const auto before = h.arrangement();
            h.gesture ({ h.xOf (e.timelineQuarters() + 6), h.yOfLane (1) }, {});
            EXPECT_EQ (h.arrangement(), before);
        }
        {
            // A clip moved far right stops at the end as it stood.
            EditorHarness h;
            withSong (h, song, { { 2, song.moveStart, 4 } });
            h.gesture ({ h.xOf (song.moveStart + 1), h.yOfLane (1) }, { { probe (*h.editor).gridArea.getRight() - 2, h.yOfLane (1) } });
            EXPECT_EQ (h.arrangement().front(), (Clip { 2, end - 4, 4 }));
        }
        {
            // A clip resized far right reaches the end and no further.
            EditorHarness h;
            withSong (h, song, { { 3, song.resizeStart, 1 } });
            h.editor->setTool (EditTool::Resize);
            h.gesture ({ h.xOf (song.resizeStart + 1, -1), h.yOfLane (2) },
                       { { probe (*h.editor).gridArea.getRight() + 300, h.yOfLane (2) } });
            EXPECT_EQ (h.arrangement().front(), (Clip { 3, song.resizeStart, end - song.resizeStart }));
        }
    }
}

TEST (TimelineLength, PasteAndDuplicateGrowTheSongUpTo999Bars)
{
    EditorHarness h;
    auto& e = *h.editor;
    e.addClip (1, 3984, 8);
    e.addClip (1, 0, 16);
    EXPECT_EQ (e.timelineBars(), 999);

    // Sixteen bars copied from the start fit after the first clip; a copy
    // past quarter 3996 is refused as a whole.
    probe (e).selectedClip = probe (e).clips.back().get();
    EXPECT_TRUE (e.duplicateSelectedClips());
    EXPECT_EQ (h.arrangement().back(), (Clip { 1, 16, 16 }));

    probe (e).selectedClip = probe (e).clips.front().get();
    probe (e).selectedClips.clear();
    juce::String refusal;
    e.showMessage = [&] (juce::MessageBoxIconType, const juce::String& title, const juce::String&) { refusal = title; };
    const auto before = h.arrangement();
    e.duplicateSelectedClips();
    EXPECT_EQ (h.arrangement(), before);
    EXPECT_EQ (refusal, "Duplicate Refused");
}
