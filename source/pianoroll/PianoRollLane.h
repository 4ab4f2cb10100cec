#pragma once

#include "engine/ControlEvent.h"
#include "engine/MidiNote.h"
#include "pianoroll/ControlLaneEdits.h"
#include "pianoroll/ControllerLaneGeometry.h"
#include "pianoroll/PianoRollGeometry.h"
#include "pianoroll/PianoRollNotes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>
#include <vector>

namespace brevora
{
// The lane under the piano roll's note grid: what it shows (the velocities,
// or one controller as ControlEvent::lane() numbers it), where it lies, the
// menu that picks what it shows, the pointer over it, and which velocity bar
// or controller point lies under a pixel.
class PianoRollLane
{
public:
    static constexpr int Height = 90;
    static constexpr int Velocities = -1;

    juce::Rectangle<int> area; // empty while hidden

    int shown() const noexcept { return shownLane; }
    bool showsVelocities() const noexcept { return shownLane == Velocities; }
    // Shows `lane`, kept to the lanes there are; false when it showed it already.
    bool show (int lane);

    // The values' arithmetic over the lane's area (a lane showing the
    // velocities answers for pitch bend).
    ControllerLaneGeometry geometry() const;
    // What the lane's corner calls it.
    juce::String label() const;

    // The menu's entries: every lane, the one shown ticked, those holding
    // `events` marked with a dot.
    juce::PopupMenu menu (const std::vector<ControlEvent>& events) const;
    static int menuIdOfLane (int lane) noexcept { return lane + 2; }
    static int laneOfMenuId (int id) noexcept { return id - 2; }
    static juce::String menuText (int lane);

    // The point of the shown controller drawn nearest p (a selected one
    // first), or -1 when none is near enough.
    int pointAt (const ControlLaneEdits::Points& points, const PianoRollGeometry& geo, juce::Point<int> p) const;
    // The note whose velocity bar is nearest p (a selected one first), or
    // nullptr when none is near enough.
    static MidiNote* barAt (const PianoRollNotes& notes, const PianoRollGeometry& geo, juce::Point<int> p);

    // The pointer moved to p over the roll, or left it: a controller lane
    // shows the value under it. Whether what the lane shows changed.
    bool pointerAt (std::optional<juce::Point<int>> p);
    std::optional<juce::Point<int>> pointer() const noexcept { return hovered; }

private:
    int shownLane = Velocities;
    std::optional<juce::Point<int>> hovered;
};
} // namespace brevora
