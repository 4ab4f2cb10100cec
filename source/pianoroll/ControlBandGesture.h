#pragma once

#include "pianoroll/NoteGesture.h"

namespace brevora
{
// Select tool on an empty place of a controller lane: the points of the lane
// inside the band become the selection (added to the one before with Shift).
class ControlBandGesture final : public NoteGesture
{
public:
    ControlBandGesture (PianoRollComponent& roll, juce::Point<int> anchor, bool adding);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    bool followsTool (PianoRollTool tool) const override { return tool == PianoRollTool::Select; }
    // It keeps a flag per point: Delete waits until the band is done.
    bool holdsEditKeys() const override { return true; }
    juce::Rectangle<int> band() const override { return area; }

private:
    ControlLaneEdits::Points startPoints;
    juce::Point<int> anchor;
    juce::Rectangle<int> area;
    bool adding = false;
};
} // namespace brevora
