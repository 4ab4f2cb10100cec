#pragma once

#include "pianoroll/ControlPointsGesture.h"

namespace brevora
{
// Select tool on a selected controller point: the selected points move
// together, in time (on the grid unless Alt is held) and in value.
class ControlMoveGesture final : public ControlPointsGesture
{
public:
    ControlMoveGesture (PianoRollComponent& roll, const ControlEvent& grabbed, juce::Point<int> p);

    void drag (juce::Point<int> p) override { dragWithKeys (p, {}); }
    void dragWithKeys (juce::Point<int> p, juce::ModifierKeys mods) override;
    void end() override;
    std::optional<Readout> readout() const override { return shown; }

private:
    ControlEvent grabbed;
    juce::Point<int> press;
    std::optional<Readout> shown;
};
} // namespace brevora
