#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevora
{
// A short message over the bottom of the grid that goes by itself after a few
// seconds: refusals and what was left out, told without a modal box that
// stops the work. It takes no clicks; what lies under it stays usable.
class NoticeBar : public juce::Component, private juce::Timer
{
public:
    static constexpr int ShowMs = 5000;

    NoticeBar();

    // Shows "title: text" (a newer notice replaces an older one).
    void show (const juce::String& title, const juce::String& text);
    juce::String getText() const { return shown; }

    // Places itself over the bottom of the area, as wide as its text needs.
    void placeIn (juce::Rectangle<int> area);

    void paint (juce::Graphics& g) override;

private:
    void timerCallback() override;

    juce::String shown;
    juce::Rectangle<int> lastArea;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NoticeBar)
};
} // namespace brevora
