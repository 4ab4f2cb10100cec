#pragma once

#include "pianoroll/NoteGesture.h"

namespace brevora
{
// Draw tool: the press places a note one grid step long, the drag stretches
// it to the grid line under the pointer, the release adds it to the clip.
class DrawNoteGesture final : public NoteGesture
{
public:
    DrawNoteGesture (PianoRollComponent& roll, MidiNote note);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    bool holdsEditKeys() const override { return true; }
    const MidiNote* pendingNote() const override { return &pending; }

private:
    MidiNote pending;
};
} // namespace brevora
