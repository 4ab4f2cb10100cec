#pragma once

#include "pianoroll/NoteGesture.h"

namespace brevora
{
// A gesture that edits a controller lane's points: it keeps the points as
// they were at the press, makes its change one step when it ends (none when
// nothing changed) and puts the points back when called off.
class ControlPointsGesture : public NoteGesture
{
public:
    explicit ControlPointsGesture (PianoRollComponent& r)
        : NoteGesture (r)
        , startPoints (controlPoints())
    {
    }

    void end() override { commitIfControlsChangedFrom (startPoints); }
    void cancel() override { restoreControls (startPoints); }
    bool holdsEditKeys() const override { return true; }

protected:
    const ControlLaneEdits::Points startPoints;
};
} // namespace brevora
