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

    // Whether a container point lies in the resize zone of a clip with bounds b:
    // its rightmost 15 percent, both ends inclusive.
    inline bool inResizeZone (juce::Rectangle<int> b, juce::Point<int> c)
    {
        return c.x >= b.getRight() - b.getWidth() * ResizeZonePercent / 100 && c.x <= b.getRight() && c.y >= b.getY() &&
               c.y <= b.getBottom();
    }
} // namespace EditorGeometry
} // namespace brevora
