#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

namespace brevora
{
// A row of toggle buttons of which one is chosen, as the tools of the
// arrangement and of the piano roll: each with its text and tooltip, all in
// the palette's button colours, the chosen one lit. The first is chosen at
// the start. Not a component: the owner adds the buttons to itself and
// places them.
class ToolButtons
{
public:
    struct Tool
    {
        juce::String text, tooltip;
    };

    explicit ToolButtons (std::vector<Tool> tools);

    void addTo (juce::Component& parent);
    juce::TextButton& button (size_t index) { return *buttons.at (index); }
    size_t size() const noexcept { return buttons.size(); }

    // Shows `index` chosen and every other not, without calling onChosen.
    void setChosen (size_t index);

    // A click chose the tool at `index` (the one chosen already, too).
    std::function<void (size_t index)> onChosen;

private:
    std::vector<std::unique_ptr<juce::TextButton>> buttons;

    JUCE_DECLARE_NON_COPYABLE (ToolButtons)
};
} // namespace brevora
