#pragma once

#include "pianoroll/NoteGesture.h"

namespace brevora
{
// Select tool on empty grid: the drag spans a band from the press, and the
// notes it touches become the selection as it goes.
class BandSelectGesture final : public NoteGesture
{
public:
    BandSelectGesture (PianoRollComponent& roll, juce::Point<int> anchor);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    bool followsTool (PianoRollTool tool) const override { return tool == PianoRollTool::Select; }
    juce::Rectangle<int> band() const override { return area; }

private:
    juce::Point<int> anchor;
    juce::Rectangle<int> area;
};
} // namespace brevora
