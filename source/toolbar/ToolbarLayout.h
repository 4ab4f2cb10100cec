#pragma once

#include "arrangement/ArrangementGeometry.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace brevora
{
// Where the toolbar's controls go in a window of the given width, in the
// window's coordinates (the toolbar spans the window's top, over the ruler).
// Every control keeps clear of every other at every width from the smallest
// window up: in narrow windows the zoom buttons, and then the grid menu, come
// down to the free band under the first row.
struct ToolbarLayout
{
    static constexpr int Height = ArrangementGeometry::GridTop - ArrangementGeometry::RulerHeight;

    juce::Rectangle<int> addTrack, removeTrack, windowScale;
    juce::Rectangle<int> transport, undo, redo, sync;
    juce::Rectangle<int> loop, meter, tempo, tempoUnit;
    std::array<juce::Rectangle<int>, 4> tools; // Select, Draw, Drag, Resize
    juce::Rectangle<int> deleteClips, dragMidi, gridLabel, gridMenu;
    juce::Rectangle<int> zoomOut, zoomIn, saveMidi, loadMidi;

    static ToolbarLayout forWidth (int width)
    {
        ToolbarLayout l;
        l.addTrack = { 10, 15, 90, 30 };
        l.removeTrack = { 110, 15, 90, 30 };
        // The window's scale, under the track buttons in the header column.
        l.windowScale = { 10, 55, 90, 24 };
        l.transport = { 220, 15, 140, 30 };
        // Undo, redo and Sync sit right of the transport, clear of every other control.
        l.undo = { 370, 15, 50, 30 };
        l.redo = { 425, 15, 50, 30 };
        l.sync = { 480, 15, 50, 30 };
        // Under the transport it belongs to, in the band free at every width,
        // and beside it the song's meter and tempo (clear of the zoom buttons,
        // which come down to this band from x 450 in the narrowest window).
        l.loop = { 220, 50, 50, 24 };
        l.meter = { 278, 50, 64, 24 };
        l.tempo = { 348, 50, 52, 24 };
        l.tempoUnit = { 402, 50, 36, 24 };

        // The tools row, right above the ruler, from the grid's left edge.
        const int x0 = ArrangementGeometry::GridLeft;
        const int toolY = ArrangementGeometry::GridTop - 50;
        for (size_t i = 0; i < l.tools.size(); ++i)
            l.tools[i] = { x0 + 10 + 85 * (int) i, toolY, 70, 30 };
        l.deleteClips = { x0 + 350, toolY, 70, 30 };
        l.dragMidi = { x0 + 435, toolY, 90, 30 };
        l.gridLabel = { x0 + 535, toolY, 25, 30 };
        l.gridMenu = { x0 + 565, toolY, 85, 30 };

        const bool zoomBelow = width - 350 < l.sync.getRight() + 5;
        l.zoomOut = { width - 350, zoomBelow ? 45 : 10, 30, 30 };
        l.zoomIn = { width - 310, zoomBelow ? 45 : 10, 30, 30 };
        if (l.gridMenu.getRight() > width - 10)
        {
            l.gridLabel = { width - 270, 45, 25, 30 };
            l.gridMenu = { width - 240, 45, 85, 30 };
        }
        if (width - 250 >= 320)
        {
            l.saveMidi = { width - 270, 10, 100, 30 };
            l.loadMidi = { width - 160, 10, 100, 30 };
        }
        else
        {
            l.saveMidi = { width - 270, 10, 90, 30 };
            l.loadMidi = { width - 270, 45, 90, 30 };
        }
        return l;
    }
};
} // namespace brevora
