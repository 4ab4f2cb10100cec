/*
 * Sets up the look, tooltips and starting states of the piano roll's controls, then hands them to
 * the roll and lays them out. The constructor attaches no click handlers, so the owner has to
 * connect the public buttons. addTo makes the controls children of the roll, and place can then be
 * called again for each new width or strip layout.
 */
#include "pianoroll/PianoRollToolbar.h"
#include "look/Palette.h"

namespace brevora
{
// The order matters: place() puts tool number t into slot drawTool + t, so a tool moved here also
// moves in the strip.
PianoRollToolbar::PianoRollToolbar()
    : tools ({ { "Draw", "Draw: click or drag on the grid to add a note" },
               { "Select", "Select: click a note, drag a band or Shift+click; drag to move, arrows to nudge" },
               { "Resize", "Resize: drag a note's right end to change its length" },
               { "Erase", "Erase: click a note to remove it" } })
{
    closeButton.setTooltip ("Close the piano roll and keep the notes (Esc)");
    closeButton.setColour (juce::TextButton::buttonColourId, Palette::danger);
    grid.menu().setTooltip ("The grid notes snap to; lines show it on the grid");

    // Hear starts switched on, set without a notification; Vel below toggles too but starts off.
    hearButton.setClickingTogglesState (true);
    hearButton.setToggleState (true, juce::dontSendNotification);
    hearButton.setColour (juce::TextButton::buttonColourId, Palette::button);
    hearButton.setColour (juce::TextButton::buttonOnColourId, Palette::buttonOn);
    hearButton.setTooltip ("Hear the notes you draw, select, move or click on the keyboard");

    quantizeButton.setColour (juce::TextButton::buttonColourId, Palette::button);
    quantizeButton.setTooltip ("Move the selected notes' starts toward the grid (Q)");
    // quantizeStrength() goes by these ids: 2 gives 0.5, anything else 1.0. JUCE keeps id 0 for
    // nothing selected.
    strengthBox.addItem ("100%", 1);
    strengthBox.addItem ("50%", 2);
    strengthBox.setSelectedId (1, juce::dontSendNotification);
    strengthBox.setTooltip ("How far quantize moves a note toward the grid");
    endsButton.setTooltip ("Quantize the notes' ends too");
    endsButton.setColour (juce::ToggleButton::textColourId, Palette::text);

    velocityButton.setClickingTogglesState (true);
    velocityButton.setColour (juce::TextButton::buttonColourId, Palette::button);
    velocityButton.setColour (juce::TextButton::buttonOnColourId, Palette::buttonOn);
    velocityButton.setTooltip ("Show the velocity lane: drag a bar to set a velocity, drag with the right button (or Alt) to draw a ramp");
    laneButton.setColour (juce::TextButton::buttonColourId, Palette::button);
    laneButton.setTooltip ("What the lane under the notes shows: velocity, pitch bend, pressure or a controller (CC)");
}

void PianoRollToolbar::addTo (juce::Component& roll)
{
    roll.addAndMakeVisible (closeButton);
    tools.addTo (roll);
    // The casts give the list a single element type, which the loop needs to deduce it from
    // buttons and a combo box.
    for (juce::Component* c : { (juce::Component*) &hearButton,
                                (juce::Component*) &quantizeButton,
                                (juce::Component*) &strengthBox,
                                (juce::Component*) &endsButton,
                                (juce::Component*) &velocityButton,
                                (juce::Component*) &laneButton })
        roll.addAndMakeVisible (c);
    grid.addTo (roll);
}

void PianoRollToolbar::place (int width, const PianoRollGeometry::ToolStrip& strip)
{
    using G = PianoRollGeometry;
    // Fixed to the right edge with 8 pixels to spare: in a roll 900 wide it spans 858 to 892.
    closeButton.setBounds (width - 42, 2, 34, 26);
    // Relies on the strip's tool slots lying side by side from drawTool on.
    for (size_t t = 0; t < tools.size(); ++t)
        tools.button (t).setBounds (strip.bounds[G::drawTool + t]);
    grid.setBounds (strip.bounds[G::gridLabelTool], strip.bounds[G::gridMenuTool]);
    hearButton.setBounds (strip.bounds[G::hearTool]);
    quantizeButton.setBounds (strip.bounds[G::quantizeTool]);
    strengthBox.setBounds (strip.bounds[G::strengthTool]);
    endsButton.setBounds (strip.bounds[G::endsTool]);
    velocityButton.setBounds (strip.bounds[G::velocityTool]);
    laneButton.setBounds (strip.bounds[G::laneMenuTool]);
}
} // namespace brevora
