#pragma once

#include "pianoroll/ControlPointsGesture.h"

namespace brevora
{
// A right-button drag (or an Alt-drag) in a controller lane: a straight line
// of points at every step from the press to the pointer, in place of the
// lane's points between them.
class ControlRampGesture final : public ControlPointsGesture
{
public:
    ControlRampGesture (PianoRollComponent& roll, juce::Point<int> p);

    void drag (juce::Point<int> p) override;
    std::optional<Readout> readout() const override { return shown; }

private:
    int lane = 0, step = 1;
    int fromTick = 0, fromValue = 0;
    Readout shown;

    int tickAt (int x) const;
};
} // namespace brevora
