#pragma once

#include "pianoroll/NoteGesture.h"

namespace brevora
{
// Resize tool on a note's handle: the drag moves the note's end (and the ends
// of the selection it belongs to) to the grid line under the pointer, at least
// one grid step long and within the clip.
class ResizeNotesGesture final : public NoteGesture
{
public:
    ResizeNotesGesture (PianoRollComponent& roll, MidiNote& note);

    void drag (juce::Point<int> p) override;
    void end() override;
    void cancel() override;
    bool followsTool (PianoRollTool tool) const override { return tool == PianoRollTool::Resize; }
    bool holdsEditKeys() const override { return true; }
    bool survivesErase (const MidiNote* erased) const override { return erased != note; }

    MidiNote* resizingNote() const noexcept { return note; }

private:
    MidiNote* note;
    std::vector<MidiNote> startNotes;
};
} // namespace brevora
