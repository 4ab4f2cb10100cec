#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>

namespace brevora
{
// The arrangement grid's arithmetic, apart from any component so that tests and
// the editor share it. All in 32-bit integers, divisions truncating toward 0.
namespace ArrangementGeometry
{
    inline constexpr int TrackHeaderWidth = 200;
    inline constexpr int GridMargin = 10;                          // around the grid, to the window's edges
    inline constexpr int GridLeft = TrackHeaderWidth + GridMargin; // where the grid begins
    inline constexpr int TimelineScrollBarHeight = 15;
    inline constexpr int TrackHeight = 50;
    inline constexpr int GridTop = 130;
    inline constexpr int RulerHeight = 20; // the bar ruler band above the grid
    inline constexpr int MinTracks = 1;
    inline constexpr int MinVisibleBars = 1;
    inline constexpr int DefaultVisibleBars = 32;
    inline constexpr int ResizeZonePercent = 15;
    inline constexpr int ClipInset = 6; // free pixels above and below a clip in its lane
    inline constexpr int ClipHeight = 38;
    inline constexpr int BottomReserve = 255; // scroll bar, gap and score panel under the grid
    inline constexpr int TrackScrollBarWidth = 14;
    // The smallest window: the toolbar, two lanes, the score panel.
    inline constexpr int MinEditorWidth = 800;
    inline constexpr int MinEditorHeight = GridTop + 2 * TrackHeight + BottomReserve;

    // The grid's rectangle for an editor of the given size and track count:
    // every pixel between the toolbar and the band under it goes to the
    // lanes. When the lanes do not fit, they scroll, and the track scroll bar
    // takes the grid's right edge.
    inline juce::Rectangle<int> gridAreaFor (juce::Rectangle<int> localBounds, int numTracks)
    {
        auto g = localBounds.reduced (GridMargin);
        g.setLeft (GridLeft);
        g.setTop (GridTop);
        g.setBottom (std::max (GridTop + TrackHeight, localBounds.getHeight() - BottomReserve));
        if (TrackHeight * numTracks > g.getHeight())
            g.setRight (g.getRight() - TrackScrollBarWidth);
        return g;
    }

    // The bar ruler's band, right above the grid.
    inline juce::Rectangle<int> rulerAbove (juce::Rectangle<int> grid)
    {
        return grid.withY (grid.getY() - RulerHeight).withHeight (RulerHeight);
    }

    // One step of the zoom: a quarter fewer or more bars across the grid (at
    // least one), so that 1 to 999 bars take a few dozen steps.
    inline constexpr int zoomedIn (int bars) noexcept { return std::max (MinVisibleBars, std::min (bars - 1, bars * 4 / 5)); }
    inline constexpr int zoomedOut (int bars) noexcept { return std::max (bars + 1, bars * 5 / 4); }

    // The lane under a grid y, with the lanes scrolled up by trackScroll
    // pixels; may lie outside the tracks.
    inline int laneAt (int yInGrid, int trackScroll) noexcept
    {
        const int y = yInGrid + trackScroll;
        return y >= 0 ? y / TrackHeight : -1 - (-1 - y) / TrackHeight;
    }

    // Whether a container point lies in the resize zone of a clip with bounds b:
    // its rightmost 15 percent, both ends inclusive.
    inline bool inResizeZone (juce::Rectangle<int> b, juce::Point<int> c)
    {
        return c.x >= b.getRight() - b.getWidth() * ResizeZonePercent / 100 && c.x <= b.getRight() && c.y >= b.getY() &&
               c.y <= b.getBottom();
    }
} // namespace ArrangementGeometry
} // namespace brevora
