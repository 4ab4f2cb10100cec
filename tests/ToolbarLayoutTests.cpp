#include "arrangement/ClipClipboard.h"
#include "toolbar/ToolbarLayout.h"

#include <gtest/gtest.h>

using namespace brevora;

namespace
{
std::vector<std::pair<const char*, juce::Rectangle<int>>> controlsOf (const ToolbarLayout& l)
{
    return { { "+ Track", l.addTrack },   { "- Track", l.removeTrack }, { "scale", l.windowScale }, { "transport", l.transport },
             { "Undo", l.undo },          { "Redo", l.redo },           { "Sync", l.sync },         { "Loop", l.loop },
             { "meter", l.meter },        { "tempo", l.tempo },         { "bpm", l.tempoUnit },     { "Select", l.tools[0] },
             { "Draw", l.tools[1] },      { "Drag", l.tools[2] },       { "Resize", l.tools[3] },   { "Delete", l.deleteClips },
             { "DRAG MIDI", l.dragMidi }, { "Q:", l.gridLabel },        { "grid", l.gridMenu },     { "-", l.zoomOut },
             { "+", l.zoomIn },           { "Save MIDI", l.saveMidi },  { "Load MIDI", l.loadMidi } };
}
} // namespace

// At every width a window can have, from the smallest up, every control of the
// toolbar lies within it, above the ruler, and clear of every other: around
// the widths where the zoom buttons and the grid menu move to the second row,
// and far beyond.
TEST (ToolbarLayout, EveryControlKeepsClearAtEveryWidth)
{
    for (int width = ArrangementGeometry::MinEditorWidth; width <= 3840; width += (width < 1000 ? 1 : 37))
    {
        const auto controls = controlsOf (ToolbarLayout::forWidth (width));
        const juce::Rectangle<int> band (0, 0, width, ToolbarLayout::Height);
        for (size_t i = 0; i < controls.size(); ++i)
        {
            const auto& [name, bounds] = controls[i];
            ASSERT_FALSE (bounds.isEmpty()) << name << " at " << width;
            ASSERT_TRUE (band.contains (bounds)) << name << " " << bounds.toString() << " at " << width;
            for (size_t j = i + 1; j < controls.size(); ++j)
                ASSERT_FALSE (bounds.intersects (controls[j].second)) << name << " " << bounds.toString() << " and " << controls[j].first
                                                                      << " " << controls[j].second.toString() << " at " << width;
        }
    }
}

// The tools row starts at the grid's left edge and stays on its row at every
// width; the zoom buttons come down only where they would meet Sync.
TEST (ToolbarLayout, ToolsFollowTheGridAndZoomMovesDownOnlyWhenNarrow)
{
    const struct
    {
        int width;
        int zoomY, gridMenuY;
    } cases[] = { { 800, 45, 45 }, { 869, 45, 45 }, { 870, 45, 80 }, { 884, 45, 80 }, { 885, 10, 80 }, { 1920, 10, 80 } };
    for (const auto& c : cases)
    {
        const auto l = ToolbarLayout::forWidth (c.width);
        EXPECT_EQ (l.tools[0].getX(), ArrangementGeometry::GridLeft + 10) << c.width;
        EXPECT_EQ (l.tools[0].getBottom(), ArrangementGeometry::GridTop - ArrangementGeometry::RulerHeight) << c.width;
        EXPECT_EQ (l.zoomIn.getY(), c.zoomY) << c.width;
        EXPECT_EQ (l.gridMenu.getY(), c.gridMenuY) << c.width;
    }
}

// What Ctrl+C takes is kept from the group's first quarter and top track, so
// that a paste lays the clips out alike anywhere; taking nothing keeps it.
TEST (ClipClipboard, KeepsTheGroupsLayoutAndPastesItAnywhere)
{
    ClipClipboard clipboard;
    EXPECT_TRUE (clipboard.isEmpty());
    clipboard.take ({ { 3, 8, 4, { { 60, 0, 480, 90 } }, false, {} }, { 5, 12, 2, {}, true, {} }, { 4, 10, 1, {}, false, {} } });
    ASSERT_EQ (clipboard.size(), 3u);
    EXPECT_EQ (clipboard.originalTopTrack(), 3);

    const auto placed = clipboard.placedAt (1, 100);
    ASSERT_EQ (placed.size(), 3u);
    EXPECT_EQ (placed[0], (ClipRecord { 1, 100, 4, { { 60, 0, 480, 90 } }, false, {} }));
    // A pasted clip plays: the mute stays with the original.
    EXPECT_EQ (placed[1], (ClipRecord { 3, 104, 2, {}, false, {} }));
    EXPECT_EQ (placed[2], (ClipRecord { 2, 102, 1, {}, false, {} }));

    clipboard.take ({});
    EXPECT_EQ (clipboard.size(), 3u);
}
