#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevora
{
// One track header: "Ch " and the track number over an instrument menu. The
// instrument choice stays in the menu; nothing else reads it.
class TrackComponent : public juce::Component
{
public:
    TrackComponent (int number, const std::function<void (juce::ComboBox*)>& fillMenu);
    ~TrackComponent() override;

    void resized() override;

    juce::ComboBox instrumentBox;
    juce::Label channelLabel;
    int trackNumber;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackComponent)
};
} // namespace brevora
