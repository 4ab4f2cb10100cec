#include "pianoroll/MoveNotesGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
MoveNotesGesture::MoveNotesGesture (PianoRollComponent& r, const MidiNote& grabbed, juce::Point<int> p)
    : NoteGesture (r)
    , tickOffset (PianoRollGeometry::clampToInt ((int64_t) r.xToTick (p.x) - grabbed.startTick))
    , pitchOffset (r.yToPitch (p.y) - grabbed.pitch)
    , startNotes (r.copyOfEditNotes())
{
    preview (grabbed.pitch, grabbed.velocity);
}

void MoveNotesGesture::drag (juce::Point<int> p)
{
    // The selected note leads; it may have been erased since the press.
    auto* lead = selectedNote();
    if (lead == nullptr)
        return;
    const int start = std::max (0, roll.snapTicksToGrid (PianoRollGeometry::clampToInt ((int64_t) roll.xToTick (p.x) - tickOffset)));
    const int pitch =
        juce::jlimit (PianoRollGeometry::LowestPitch, PianoRollGeometry::HighestPitch, roll.geometry().yToPitchClamped (p.y) - pitchOffset);
    const int pitchBefore = lead->pitch;
    // One note moves by the group's rules: it stops at the clip's edges.
    const NoteGroupEdits::Group group = selection().empty() ? NoteGroupEdits::Group { lead } : selection();
    const auto shift = NoteGroupEdits::clampShift (group, { start - lead->startTick, pitch - lead->pitch }, limits());
    NoteGroupEdits::applyShift (group, shift);
    if (lead->pitch != pitchBefore)
        preview (lead->pitch, lead->velocity); // the new pitch, heard as it is reached
    roll.repaint();
}

void MoveNotesGesture::end()
{
    commitIfChangedFrom (startNotes);
    roll.repaint(); // the moved notes turn from the moving colour back to the selected one
}

void MoveNotesGesture::cancel() { restore (startNotes); }
} // namespace brevora
