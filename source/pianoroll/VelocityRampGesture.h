#pragma once

#include "pianoroll/NoteGesture.h"

#include <algorithm>

namespace brevora
{
// A right-button (or Alt) drag across the velocity lane: the selection, or
// every note without one, takes velocities along the line from the press to
// the pointer.
class VelocityRampGesture final : public NoteGesture
{
public:
    VelocityRampGesture (PianoRollComponent& roll, juce::Point<int> from);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    // A note of the group erased (Delete while dragging) ends the drag there.
    bool survivesErase (const MidiNote* erased) const override { return std::find (group.begin(), group.end(), erased) == group.end(); }

private:
    juce::Point<int> from;
    std::vector<MidiNote> startNotes;
    std::vector<MidiNote*> group;
    std::vector<int> startVelocities;
};
} // namespace brevora
