#include "pianoroll/ResizeNotesGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
ResizeNotesGesture::ResizeNotesGesture (PianoRollComponent& r, MidiNote& n)
    : NoteGesture (r)
    , note (&n)
    , startNotes (r.copyOfEditNotes())
{
}

void ResizeNotesGesture::drag (juce::Point<int> p)
{
    const int64_t room = (int64_t) limits().clipTicks - note->startTick;
    // A note that starts at or past the clip's end has no length to give
    // within the clip; it keeps the one it has rather than going to 0.
    if (room <= 0)
        return;
    const int grid = roll.getGridTicks();
    int64_t length = roll.snapTicksToGrid (PianoRollGeometry::clampToInt ((int64_t) roll.xToTick (p.x) - note->startTick));
    length = std::max<int64_t> (length, grid);
    length = std::min (length, room);
    if (!selection().empty())
        NoteGroupEdits::resize (selection(), (int) (length - note->lengthTicks), grid, limits());
    else
        note->lengthTicks = (int) length;
    roll.repaint();
}

void ResizeNotesGesture::end() { commitIfChangedFrom (startNotes); }

void ResizeNotesGesture::cancel() { restore (startNotes); }
} // namespace brevora
