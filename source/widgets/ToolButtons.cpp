#include "widgets/ToolButtons.h"
#include "look/Palette.h"

namespace brevora
{
ToolButtons::ToolButtons (std::vector<Tool> tools)
{
    for (size_t i = 0; i < tools.size(); ++i)
    {
        auto& b = *buttons.emplace_back (std::make_unique<juce::TextButton> (tools[i].text));
        b.setTooltip (tools[i].tooltip);
        b.setColour (juce::TextButton::buttonColourId, Palette::button);
        b.setColour (juce::TextButton::buttonOnColourId, Palette::buttonOn);
        b.setColour (juce::TextButton::textColourOffId, Palette::text);
        b.setColour (juce::TextButton::textColourOnId, Palette::text);
        // A click on the chosen tool turns it off for a moment: setChosen
        // turns it back on, so that one is always chosen.
        b.setClickingTogglesState (true);
        b.onClick = [this, i]
        {
            setChosen (i);
            if (onChosen)
                onChosen (i);
        };
    }
    if (!buttons.empty())
        setChosen (0);
}

void ToolButtons::addTo (juce::Component& parent)
{
    for (auto& b : buttons)
        parent.addAndMakeVisible (*b);
}

void ToolButtons::setChosen (size_t index)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == index, juce::dontSendNotification);
}
} // namespace brevora
