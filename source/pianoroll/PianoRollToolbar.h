#pragma once

#include "pianoroll/PianoRollGeometry.h"
#include "widgets/GridMenu.h"
#include "widgets/ToolButtons.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevora
{
// The piano roll's controls over the grid: the close button at the end of the
// title's row and the tool strip under it (the tools in PianoRollTool's order,
// the grid, Hear, Quantize with its strength and Ends, Vel with the menu of
// what the lane under the notes shows), each with its look and tooltip. Not a
// component: the piano roll adds them to itself, places them and says what
// their clicks do.
class PianoRollToolbar
{
public:
    PianoRollToolbar();

    void addTo (juce::Component& roll);
    // The close button at the right end of the title's row of a roll `width`
    // wide, the strip's controls where it lays them out.
    void place (int width, const PianoRollGeometry::ToolStrip& strip);

    // How far quantize moves a note toward the grid: 1 (onto it) or 0.5.
    double quantizeStrength() const { return strengthBox.getSelectedId() == 2 ? 0.5 : 1.0; }
    bool quantizesEnds() const { return endsButton.getToggleState(); }

    juce::TextButton closeButton { "X" };
    ToolButtons tools;
    GridMenu grid;
    juce::TextButton hearButton { "Hear" };
    juce::TextButton quantizeButton { "Quantize" };
    juce::ComboBox strengthBox; // 100 % or 50 %
    juce::ToggleButton endsButton { "Ends" };
    juce::TextButton velocityButton { "Vel" };
    juce::TextButton laneButton { "Velocity" };

private:
    JUCE_DECLARE_NON_COPYABLE (PianoRollToolbar)
};
} // namespace brevora
