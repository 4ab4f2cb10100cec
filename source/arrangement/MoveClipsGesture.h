#pragma once

#include "arrangement/ArrangementGesture.h"
#include "engine/ArrangementRules.h"

#include <vector>

namespace brevora
{
// The Select tool on a clip: it moves with the pointer, with the rest of the
// selection when it is part of one, and the move is one undoable step on the
// release. Leaving the grid drags the clips out as a file.
class MoveClipsGesture final : public ArrangementGesture
{
public:
    MoveClipsGesture (ArrangementView& v, ClipComponent& held, juce::Point<int> inGrid, bool withGroup);
    // Dropped without a release: the clips show the song again.
    ~MoveClipsGesture() override;

    bool drag (juce::Point<int> p) override;
    void release() override { commit(); }
    bool holdsAnyOf (const std::unordered_set<const ClipComponent*>& gone) const override;

private:
    using Placement = ArrangementRules::Placement;

    ClipComponent& anchor;
    juce::Point<int> grabOffset;
    bool group;
    bool draggedOut = false;     // the clips left as a file: the move is over
    bool offeredOutside = false; // the pointer is outside and the file was offered
    bool committed = false;
    std::vector<ClipComponent*> moved;
    std::vector<Placement> start; // where the song has them

    void commit();
    // True when the clips left as a file: the move ends where it stands.
    bool tryDragOut();
    // Where the held clip goes: the lane under its top edge, the quarter
    // under its left edge.
    Placement heldTarget (juce::Point<int> c) const;
    void moveOne (juce::Point<int> c);
    // The held clip moves as a single one would; the others take the same
    // shift. Refused as a whole when any clip would leave the lanes or the
    // timeline, or overlap a clip outside the group.
    void moveGroup (juce::Point<int> c);
};
} // namespace brevora
