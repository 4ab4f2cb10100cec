#pragma once

#include "pianoroll/NoteGesture.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace brevora
{
class PianoRollComponent;

// A press of the mouse on the piano roll's note grid or on the lane under it,
// with the tool chosen: the gesture it starts, or nullptr when it starts none
// (a Shift+click or an erase makes its change at once, a press on nothing
// does nothing). Like the gestures, it works on the roll's working copy.
class PianoRollPress
{
public:
    static std::unique_ptr<NoteGesture> onGrid (PianoRollComponent& roll, const juce::MouseEvent& e);
    static std::unique_ptr<NoteGesture> onVelocityLane (PianoRollComponent& roll, const juce::MouseEvent& e);
    static std::unique_ptr<NoteGesture> onControllerLane (PianoRollComponent& roll, const juce::MouseEvent& e);
};
} // namespace brevora
