#pragma once

#include "pianoroll/NoteGesture.h"

namespace brevora
{
// Select tool on a note: the drag moves the selected note, or the selection
// it belongs to, held where it was grabbed and snapped to the grid; the group
// stops at the clip's edges and the keyboard's ends.
class MoveNotesGesture final : public NoteGesture
{
public:
    // `grabbed` is the roll's selected note, pressed at p.
    MoveNotesGesture (PianoRollComponent& roll, const MidiNote& grabbed, juce::Point<int> p);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    bool followsTool (PianoRollTool tool) const override { return tool == PianoRollTool::Select; }
    bool holdsEditKeys() const override { return true; }
    bool movesNotes() const override { return true; }

    // How far from the grabbed note's start and pitch the pointer took it.
    int grabTickOffset() const noexcept { return tickOffset; }
    int grabPitchOffset() const noexcept { return pitchOffset; }

private:
    int tickOffset = 0, pitchOffset = 0;
    std::vector<MidiNote> startNotes;
};
} // namespace brevora
