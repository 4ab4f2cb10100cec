#pragma once

#include "pianoroll/NoteGesture.h"

#include <algorithm>

namespace brevora
{
// A drag on a bar of the velocity lane: the bar's note takes the velocity
// under the pointer; when the note is one of a selection, the others scale by
// the same proportion.
class VelocityDragGesture final : public NoteGesture
{
public:
    VelocityDragGesture (PianoRollComponent& roll, MidiNote& hit, juce::Point<int> p);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    // A note of the group erased (Delete while dragging) ends the drag there.
    bool survivesErase (const MidiNote* erased) const override { return std::find (group.begin(), group.end(), erased) == group.end(); }

private:
    std::vector<MidiNote> startNotes;
    std::vector<MidiNote*> group; // the dragged note first
    std::vector<int> startVelocities;
    int anchorVelocity = 0; // the dragged note's at the press
};
} // namespace brevora
