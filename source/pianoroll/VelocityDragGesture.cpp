/*
 * Sets velocities from the pointer's height, always working from the values at the press, so
 * repeated drags do not add up and cancel can put the notes back.
 */
#include "pianoroll/VelocityDragGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
VelocityDragGesture::VelocityDragGesture (PianoRollComponent& r, MidiNote& hit, juce::Point<int> p)
    : NoteGesture (r)
    , startNotes (r.copyOfEditNotes())
    , anchorVelocity (hit.velocity)
{
    if (selection().size() >= 2 && roll.isNoteSelected (&hit))
    {
        group = selection();
        // The dragged note leads: the others keep their proportion to it.
        std::iter_swap (group.begin(), std::find (group.begin(), group.end(), &hit));
    }
    else
    {
        group = { &hit };
    }
    // After the swap, so that each start velocity has the same index as its note.
    for (const auto* n : group)
        startVelocities.push_back (n->velocity);
    drag (p);
}

void VelocityDragGesture::drag (juce::Point<int> p)
{
    const auto lane = velocityLane();
    const int v = NoteGroupEdits::velocityAt (p.y, lane.getY() + 4, lane.getBottom() - 4);
    // From 80 at the press to 40 now gives a factor of 0.5; the max avoids dividing by zero.
    NoteGroupEdits::scaleVelocities (group, startVelocities, (double) v / std::max (1, anchorVelocity));
    group.front()->velocity = v; // exactly where the pointer is
    roll.repaint();
}

void VelocityDragGesture::end() { commitIfChangedFrom (startNotes); }

void VelocityDragGesture::cancel() { restore (startNotes); }
} // namespace brevora
