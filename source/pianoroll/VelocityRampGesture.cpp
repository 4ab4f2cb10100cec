/*
 * Draws a line of velocities from the press to the pointer over a group of notes fixed at the
 * press; end commits the result and cancel restores the copy taken first.
 */
#include "pianoroll/VelocityRampGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
VelocityRampGesture::VelocityRampGesture (PianoRollComponent& r, juce::Point<int> p)
    : NoteGesture (r)
    , from (p)
    , startNotes (r.copyOfEditNotes())
    , group (r.selectedGroup())
{
    if (group.empty())
        for (const auto& n : notes())
            group.push_back (n.get());
    for (const auto* n : group)
        startVelocities.push_back (n->velocity);
    // The press already counts as a ramp, with both ends at the same point.
    drag (p);
}

void VelocityRampGesture::drag (juce::Point<int> p)
{
    // Each drag draws the ramp afresh over the velocities of the press.
    for (size_t i = 0; i < group.size(); ++i)
        group[i]->velocity = startVelocities[i];
    const auto lane = velocityLane();
    const int top = lane.getY() + 4, bottom = lane.getBottom() - 4;
    // The press goes in first, so a drag to the left passes the later tick before the earlier one.
    NoteGroupEdits::rampVelocities (group,
                                    roll.xToTick (from.x),
                                    NoteGroupEdits::velocityAt (from.y, top, bottom),
                                    roll.xToTick (p.x),
                                    NoteGroupEdits::velocityAt (p.y, top, bottom));
    roll.repaint();
}

void VelocityRampGesture::end() { commitIfChangedFrom (startNotes); }

void VelocityRampGesture::cancel() { restore (startNotes); }
} // namespace brevora
