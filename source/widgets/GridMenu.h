#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <functional>

namespace brevora
{
// The snapping grid's "Q:" label and menu (GridDivision's entries, 1/16 at
// the start), as the arrangement and the piano roll show them. Not a
// component: the owner adds both to itself and places them, so their bounds
// stay in the owner's coordinates.
class GridMenu
{
public:
    GridMenu();

    void addTo (juce::Component& parent);
    void setBounds (juce::Rectangle<int> labelArea, juce::Rectangle<int> menuArea);

    // The chosen grid's step, and a tick count snapped to it.
    int ticks() const;
    int snap (int64_t ticks) const;

    juce::Label& label() noexcept { return gridLabel; }
    juce::ComboBox& menu() noexcept { return gridBox; }

    // The user chose another grid.
    std::function<void()> onChange;

private:
    juce::Label gridLabel;
    juce::ComboBox gridBox;

    JUCE_DECLARE_NON_COPYABLE (GridMenu)
};
} // namespace brevora
