#pragma once

#include "pianoroll/ControlPointsGesture.h"

#include <map>

namespace brevora
{
// Draw tool in a controller lane: a click sets a point; a drag draws
// freehand, one point per thinning step (a grid step or a pixel, whichever is
// coarser), the steps it passes over taking the values between. The lane's
// points in the span drawn over give way to the drawn ones.
class ControlDrawGesture final : public ControlPointsGesture
{
public:
    ControlDrawGesture (PianoRollComponent& roll, juce::Point<int> p);

    void drag (juce::Point<int> p) override;
    std::optional<Readout> readout() const override { return shown; }

private:
    int lane = 0, step = 1;
    std::map<int, int> drawn; // a step's first tick -> its value
    int lastTick = -1, lastValue = 0;
    Readout shown;
};
} // namespace brevora
