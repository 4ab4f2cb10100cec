/*
 * Ties the grid's label and menu to GridDivision. The menu's selected id is the only record of the
 * chosen grid: ticks() and snap() work from it at each call, so a new choice counts from the next
 * snap on.
 */
#include "widgets/GridMenu.h"
#include "engine/GridDivision.h"
#include "look/Palette.h"

namespace brevora
{
GridMenu::GridMenu()
{
    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, Palette::text);
    GridDivision::fillMenu (gridBox);
    gridBox.onChange = [this]
    {
        if (onChange)
            onChange();
    };
}

void GridMenu::addTo (juce::Component& parent)
{
    parent.addAndMakeVisible (gridLabel);
    parent.addAndMakeVisible (gridBox);
}

void GridMenu::setBounds (juce::Rectangle<int> labelArea, juce::Rectangle<int> menuArea)
{
    gridLabel.setBounds (labelArea);
    gridBox.setBounds (menuArea);
}

int GridMenu::ticks() const { return GridDivision::ticksForId (gridBox.getSelectedId()); }

// The parameter hides the method of the same name, hence this->ticks().
int GridMenu::snap (int64_t ticks) const { return GridDivision::snap (ticks, this->ticks()); }
} // namespace brevora
