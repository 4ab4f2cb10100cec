#pragma once

#include "engine/LoopRange.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace brevora
{
class ArrangementView;

// Draws the arrangement from its view: the lanes, bar and beat lines, the
// ruler with its bar numbers and loop range, the selection's outlines, the
// mark of a file dragged over the grid, and the playhead. The clips draw
// themselves.
class ArrangementPainter
{
public:
    explicit ArrangementPainter (const ArrangementView& v)
        : view (v)
    {
    }

    // Under the clips.
    void paintGrid (juce::Graphics& g) const;
    // Over the clips.
    void paintPlayhead (juce::Graphics& g) const;
    // The loop range on the ruler: bright while it loops, faint while it does not.
    void paintLoopBand (juce::Graphics& g, LoopRange range, bool beingSet) const;
    // How many bars apart ruler labels or bar lines go to stay minPixels apart.
    int barStepFor (int gridWidth, int minPixels) const noexcept;

private:
    const ArrangementView& view;

    void paintRuler (juce::Graphics& g, int labelEvery) const;
    void paintLines (juce::Graphics& g, int lineEvery, bool beatLines) const;
    void paintSelection (juce::Graphics& g) const;
    void paintDropMark (juce::Graphics& g) const;
    bool beatLinesShow() const;
    // Calls fn (bar, x) for the timeline's bars that reach into the grid, x at
    // the bar's start. Starts near the first visible bar: a long song has
    // hundreds of bars to the left of a scrolled view.
    template <typename Fn>
    void forEachVisibleBar (Fn&& fn) const;
};
} // namespace brevora
