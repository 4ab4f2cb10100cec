#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/GridDivision.h"
#include "engine/MidiNote.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace brevora
{
// The piano roll's arithmetic between pixels, pitches and ticks, apart from any
// component so that tests and the piano roll share it. A value type: the piano
// roll builds one from its current grid, scroll and zoom whenever it needs it.
struct PianoRollGeometry
{
    static constexpr int KeyboardWidth = 60;
    static constexpr int RowHeight = 12;
    static constexpr int LowestPitch = 21;
    static constexpr int HighestPitch = 108;
    static constexpr int NumRows = HighestPitch - LowestPitch + 1; // 88
    static constexpr int TicksPerQuarter = brevora::TicksPerQuarter;
    static constexpr int MoveQuantum = 120; // pointer ticks fall on whole 1/32 notes
    static constexpr int ResizeHandlePercent = 15;
    static constexpr float MinDrawnWidth = 2.0f;

    juce::Rectangle<int> gridArea;
    int clipLengthQ = 4;
    float scrollX = 0.0f, scrollY = 0.0f;
    float zoomX = 1.0f, zoomY = 1.0f;

    // The header: the title's row, the tool buttons in as many rows as the
    // width needs (HeaderLayout), and the bar labels' band over the grid.
    static constexpr int TitleRowHeight = 30;
    static constexpr int ToolRowHeight = 40;
    static constexpr int BarLabelHeight = 16;
    static int headerHeightFor (int toolRows) noexcept { return TitleRowHeight + ToolRowHeight * std::max (1, toolRows) + BarLabelHeight; }

    // The tool strip's controls, in order: Draw, Select, Resize, Erase, the
    // grid's label and menu, Hear, Quantize with its strength and Ends, Vel
    // with the menu of what the lane under the notes shows.
    enum Tool
    {
        drawTool,
        selectTool,
        resizeTool,
        eraseTool,
        gridLabelTool,
        gridMenuTool,
        hearTool,
        quantizeTool,
        strengthTool,
        endsTool,
        velocityTool,
        laneMenuTool,
        numTools
    };
    struct ToolStrip
    {
        std::array<juce::Rectangle<int>, numTools> bounds;
        int rows = 1;
        int headerHeight() const noexcept { return headerHeightFor (rows); }
    };

    // Lays the controls out left to right under the title, each group of
    // controls that belong together kept on one row, in as many rows as the
    // width needs: at any width every control shows whole.
    static ToolStrip toolStripFor (int width)
    {
        struct Group
        {
            int first, last; // tools
        };
        static constexpr int widths[numTools] = { 70, 70, 70, 70, 26, 90, 60, 80, 70, 60, 45, 120 };
        static constexpr Group groups[] = { { drawTool, eraseTool },
                                            { gridLabelTool, gridMenuTool },
                                            { hearTool, hearTool },
                                            { quantizeTool, endsTool },
                                            { velocityTool, laneMenuTool } };
        constexpr int gap = 6, margin = 10, height = 32;

        ToolStrip strip;
        int x = margin, row = 0;
        for (const auto& group : groups)
        {
            int groupWidth = 0;
            for (int t = group.first; t <= group.last; ++t)
                groupWidth += widths[t] + (t > group.first ? gap : 0);
            if (x > margin && x + groupWidth > width - margin)
            {
                ++row;
                x = margin;
            }
            for (int t = group.first; t <= group.last; ++t)
            {
                strip.bounds[(size_t) t] = { x, TitleRowHeight + ToolRowHeight * row + (ToolRowHeight - height) / 2, widths[t], height };
                x += widths[t] + gap;
            }
            x += gap * 2;
        }
        strip.rows = row + 1;
        return strip;
    }

    static juce::Rectangle<int> keyboardAreaFor (int header, int height) { return { 0, header, KeyboardWidth, height - header }; }
    static juce::Rectangle<int> gridAreaFor (int header, int width, int height)
    {
        return { KeyboardWidth, header, width - KeyboardWidth, height - header };
    }

    static bool hasRow (int pitch) noexcept { return pitch >= LowestPitch && pitch <= HighestPitch; }
    static bool isBlackKey (int pitch) noexcept
    {
        const int n = ((pitch % 12) + 12) % 12;
        return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
    }

    float rowHeight() const noexcept { return (float) RowHeight * zoomY; }
    float contentHeight() const noexcept { return (float) (NumRows * RowHeight) * zoomY; }
    float contentWidth() const noexcept { return (float) gridArea.getWidth() * zoomX; }
    int clipTicks() const noexcept { return clipLengthQ * TicksPerQuarter; }
    float pixelsPerTick() const noexcept { return contentWidth() / (float) clipTicks(); }

    float maxScrollY() const noexcept { return std::max (0.0f, contentHeight() - (float) gridArea.getHeight()); }
    float maxScrollX() const noexcept { return std::max (0.0f, contentWidth() - (float) gridArea.getWidth()); }
    float clampScrollY (float s) const noexcept { return juce::jlimit (0.0f, maxScrollY(), s); }
    float clampScrollX (float s) const noexcept { return juce::jlimit (0.0f, maxScrollX(), s); }

    // Top of the row of a pitch (which may lie outside 21..108).
    float rowTop (int pitch) const noexcept { return (float) gridArea.getY() + (float) (HighestPitch - pitch) * rowHeight() - scrollY; }
    float xOfTick (int tick) const noexcept
    {
        return (float) gridArea.getX() + (float) tick * contentWidth() / (float) clipTicks() - scrollX;
    }
    float plainWidth (const MidiNote& n) const noexcept { return (float) n.lengthTicks * contentWidth() / (float) clipTicks(); }
    float drawnWidth (const MidiNote& n) const noexcept { return std::max (MinDrawnWidth, plainWidth (n)); }

    // The drawn body of a note: inset 2 pixels from the top and bottom of its row.
    juce::Rectangle<float> drawnBody (const MidiNote& n) const noexcept
    {
        return { xOfTick (n.startTick), rowTop (n.pitch) + 2.0f, drawnWidth (n), rowHeight() - 4.0f };
    }
    // The body the mouse reaches: as drawn, but without the 2-pixel minimum width.
    juce::Rectangle<float> hitBody (const MidiNote& n) const noexcept
    {
        return { xOfTick (n.startTick), rowTop (n.pitch) + 2.0f, plainWidth (n), rowHeight() - 4.0f };
    }

    // Row (from the top) under a pixel, before any range check; fractional.
    float rowAt (int y) const noexcept { return ((float) (y - gridArea.getY()) + scrollY) / rowHeight(); }

    // The pitch of the row under y, or -1 outside the 88 rows.
    int yToPitch (int y) const noexcept
    {
        const float r = rowAt (y);
        if (!std::isfinite (r) || r >= (float) NumRows || r <= -1.0f)
            return -1;
        const int row = (int) r; // truncates toward zero
        return row < 0 || row > NumRows - 1 ? -1 : HighestPitch - row;
    }

    // The pitch a moved note takes under y: off the keyboard it stays at the
    // nearer end (108 above the top row, 21 below the bottom row).
    int yToPitchClamped (int y) const noexcept
    {
        const int p = yToPitch (y);
        if (p != -1)
            return p;
        return rowAt (y) < 0.0f ? HighestPitch : LowestPitch;
    }

    // The tick under x, on a whole 1/32 note, within the clip.
    int xToTick (int x) const noexcept
    {
        const float width = (float) gridArea.getWidth() * zoomX;
        if (!(width > 0.0f))
            return 0;
        const float t = ((float) (x - gridArea.getX()) + scrollX) * (float) clipTicks() / width;
        const int last = clipTicks() - 1;
        // Floats out of int's range would not convert; these ends clamp the same.
        if (!(t < (float) clipTicks()))
            return last;
        if (!(t > -1.0f))
            return 0;
        const int ticks = ((int) t / MoveQuantum) * MoveQuantum;
        return juce::jlimit (0, last, ticks);
    }

    // The tick under x to the nearest tick (no 1/32 rounding), within the clip:
    // controller points lie on any tick.
    int exactTickAt (int x) const noexcept
    {
        const float width = contentWidth();
        if (!(width > 0.0f))
            return 0;
        const float t = ((float) (x - gridArea.getX()) + scrollX) * (float) clipTicks() / width;
        if (!(t < (float) clipTicks()))
            return clipTicks() - 1;
        if (!(t > 0.0f))
            return 0;
        return juce::jlimit (0, clipTicks() - 1, (int) t);
    }

    static int snapTicks (int64_t ticks, int gridTicks) noexcept { return GridDivision::snap (ticks, gridTicks); }

    static int clampToInt (int64_t v) noexcept { return (int) juce::jlimit<int64_t> (INT_MIN, INT_MAX, v); }

    // The first note of the list, in order, with a row whose body contains p.
    template <typename NoteList>
    static MidiNote* firstNoteAt (const PianoRollGeometry& geo, const NoteList& notes, juce::Point<int> p)
    {
        const auto pf = p.toFloat();
        for (const auto& n : notes)
            if (hasRow (n->pitch) && geo.hitBody (*n).contains (pf))
                return n.get();
        return nullptr;
    }

    // Whether p lies on the note's resize handle: the right 15 % of the drawn
    // note across its whole row, edges included.
    bool onResizeHandle (const MidiNote& n, juce::Point<int> p) const noexcept
    {
        const float x = xOfTick (n.startTick), w = drawnWidth (n), y = rowTop (n.pitch), k = rowHeight();
        const float px = (float) p.x, py = (float) p.y;
        return px >= x + w - w * (float) ResizeHandlePercent / 100.0f && px <= x + w && py >= y && py <= y + k;
    }
};
} // namespace brevora
