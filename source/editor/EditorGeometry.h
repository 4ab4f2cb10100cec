#pragma once

#include <juce_graphics/juce_graphics.h>

namespace brevora
{
// The arrangement grid's arithmetic, apart from any component so that tests and
// the editor share it. All in 32-bit integers, divisions truncating toward 0.
namespace EditorGeometry
{
    inline constexpr int TrackHeaderWidth = 200;
    inline constexpr int TrackHeight = 50;
    inline constexpr int GridTop = 130;
    inline constexpr int MinTracks = 1;
    inline constexpr int MinVisibleBars = 1;
    inline constexpr int MaxVisibleBars = 33;
    inline constexpr int DefaultVisibleBars = 32;
    inline constexpr int ResizeZonePercent = 15;
    inline constexpr int ClipInset = 6; // free pixels above and below a clip in its lane
    inline constexpr int ClipHeight = 38;
    inline constexpr int BottomReserve = 250; // scroll bar, gap and score panel under the grid

    // The grid's rectangle for an editor of the given size and track count.
    inline juce::Rectangle<int> gridAreaFor (juce::Rectangle<int> localBounds, int numTracks)
    {
        auto g = localBounds.reduced (10);
        g.setLeft (210);
        g.setTop (GridTop);
        g.setHeight (TrackHeight * numTracks);
        return g;
    }

    // Moves ticks to a multiple of the grid step, halves going up.
    inline int snapTicks (int ticks, int gridTicks) { return gridTicks * ((ticks + gridTicks / 2) / gridTicks); }

    // Ticks of a grid menu entry (ids 1..7); any other id gives 1/16.
    inline int gridTicksForId (int id)
    {
        switch (id)
        {
            case 1:
                return 960;
            case 2:
                return 480;
            case 3:
                return 240;
            case 4:
                return 120;
            case 5:
                return 640;
            case 6:
                return 320;
            case 7:
                return 160;
            default:
                return 240;
        }
    }

    // Whether a container point lies in the resize zone of a clip with bounds b:
    // its rightmost 15 percent, both ends inclusive.
    inline bool inResizeZone (juce::Rectangle<int> b, juce::Point<int> c)
    {
        return c.x >= b.getRight() - b.getWidth() * ResizeZonePercent / 100 && c.x <= b.getRight() && c.y >= b.getY() &&
               c.y <= b.getBottom();
    }
} // namespace EditorGeometry
} // namespace brevora
