#pragma once

#include "arrangement/ArrangementGesture.h"

namespace brevora
{
// The Drag tool: the grid pans with the pointer.
class PanGesture final : public ArrangementGesture
{
public:
    PanGesture (ArrangementView& v, juce::Point<int> p)
        : ArrangementGesture (v)
        , anchor (p)
    {
    }

    bool drag (juce::Point<int> p) override;

private:
    juce::Point<int> anchor;
};
} // namespace brevora
