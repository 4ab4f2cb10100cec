#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace brevora
{
// A row of toggle buttons of which one is chosen (the tools), coloured alike,
// each with its text and tooltip.
class ToolButtons
{
public:
    struct Tool
    {
        juce::String text, tooltip;
    };
    explicit ToolButtons (std::vector<Tool> tools);

    void addTo (juce::Component& parent);
    juce::TextButton& button (size_t index) { return *buttons[index]; }
    size_t size() const noexcept { return buttons.size(); }
    // Shows the chosen one, without calling back.
    void setChosen (size_t index);
    // A click chose one.
    std::function<void (size_t index)> onChosen;

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
};
} // namespace brevora
