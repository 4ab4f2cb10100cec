/*
 * Keeps the new note apart from the clip's notes while its length is dragged, and adds it only at
 * the end. Cancelling therefore has nothing to remove.
 */
#include "pianoroll/DrawNoteGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
DrawNoteGesture::DrawNoteGesture (PianoRollComponent& r, MidiNote note)
    : NoteGesture (r)
    , pending (note)
{
    preview (pending.pitch, pending.velocity);
    roll.repaint();
}

void DrawNoteGesture::drag (juce::Point<int> p)
{
    // Back over its start the note keeps the length it reached.
    const int end = roll.snapTicksToGrid (roll.xToTick (p.x));
    // A start at 480 and an end at 720 give 240 ticks; an end at 480 or earlier is ignored, so no
    // drag sets a length below 1.
    if (end > pending.startTick)
    {
        pending.lengthTicks = end - pending.startTick;
        roll.repaint();
    }
}

void DrawNoteGesture::end()
{
    notes().push_back (std::make_unique<MidiNote> (pending));
    roll.repaint();
    commit();
}

void DrawNoteGesture::cancel() { roll.repaint(); }
} // namespace brevora
