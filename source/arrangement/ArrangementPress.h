#pragma once

#include "arrangement/ArrangementGesture.h"

#include <memory>

namespace brevora
{
// What a press on the arrangement starts, by where it lands, the buttons and
// keys held and the tool: a seek or a loop on the ruler, the clip menu on a
// right-click, and on the grid the tool's gesture (a pan, a resize, a move or
// a band selection, a new clip). Nothing for a press that starts nothing.
struct ArrangementPress
{
    static std::unique_ptr<ArrangementGesture> gestureFor (ArrangementView& view, const juce::MouseEvent& press);

private:
    static std::unique_ptr<ArrangementGesture>
    selectGestureFor (ArrangementView& view, const juce::MouseEvent& press, juce::Point<int> inGrid);
    static std::unique_ptr<ArrangementGesture> drawGestureFor (ArrangementView& view, juce::Point<int> p);
};
} // namespace brevora
