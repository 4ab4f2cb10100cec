#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevora
{
// One track header: "Ch " and the track number, the arm (R), mute (M) and
// solo (S) buttons, and the instrument menu under them. What they show is the
// editor's to set; what the user chooses goes to the callbacks.
class TrackComponent : public juce::Component
{
public:
    TrackComponent (int number, const std::function<void (juce::ComboBox*)>& fillMenu);
    ~TrackComponent() override;

    void resized() override;

    // Shows the track's settings without calling the callbacks.
    void show (int instrumentId, bool muted, bool soloed, bool armed);

    std::function<void()> onArmClicked, onMuteClicked, onSoloClicked;
    std::function<void (int instrumentId)> onInstrumentChosen;

    juce::ComboBox instrumentBox;
    juce::Label channelLabel;
    int trackNumber;
    juce::TextButton armButton { "R" };
    juce::TextButton muteButton { "M" };
    juce::TextButton soloButton { "S" };

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackComponent)
};
} // namespace brevora
