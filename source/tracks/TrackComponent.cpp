/*
 * Builds one track's header, passes what the user does in it to the callbacks and lays the
 * controls out. The owner sets the callbacks after construction, so each handler tests its
 * callback at the moment of the click. A click on arm, mute or solo does not light the button by
 * itself: the lit state comes from show(), which the owner calls with the song's settings.
 */
#include "tracks/TrackComponent.h"
#include "look/Palette.h"

namespace brevora
{
TrackComponent::TrackComponent (int number, const std::function<void (juce::ComboBox*)>& fillMenu)
    : trackNumber (number)
{
    addAndMakeVisible (channelLabel);
    channelLabel.setText ("Ch " + juce::String (trackNumber), juce::dontSendNotification);
    channelLabel.setFont (juce::Font (juce::FontOptions (11.0f)));
    channelLabel.setColour (juce::Label::textColourId, Palette::text);

    addAndMakeVisible (instrumentBox);
    instrumentBox.setEditableText (false);
    instrumentBox.setJustificationType (juce::Justification::centred);
    instrumentBox.setColour (juce::ComboBox::textColourId, Palette::text);
    instrumentBox.setColour (juce::ComboBox::backgroundColourId, Palette::trackMenuBackground);
    instrumentBox.setColour (juce::ComboBox::outlineColourId, Palette::button);

    // An empty fillMenu is allowed and leaves the menu without entries.
    if (fillMenu)
        fillMenu (&instrumentBox);
    instrumentBox.onChange = [this]
    {
        // The id is 0 while nothing is selected, so a cleared menu never goes out as a chosen
        // instrument.
        if (onInstrumentChosen && instrumentBox.getSelectedId() > 0)
            onInstrumentChosen (instrumentBox.getSelectedId());
    };

    for (auto* b : { &armButton, &muteButton, &soloButton })
    {
        addAndMakeVisible (*b);
        b->setColour (juce::TextButton::buttonColourId, Palette::button);
        b->setColour (juce::TextButton::textColourOffId, Palette::text);
        b->setColour (juce::TextButton::textColourOnId, juce::Colours::black);
    }
    armButton.setColour (juce::TextButton::buttonOnColourId, Palette::armOn);
    muteButton.setColour (juce::TextButton::buttonOnColourId, Palette::muteOn);
    soloButton.setColour (juce::TextButton::buttonOnColourId, Palette::soloOn);
    instrumentBox.setTooltip ("The sound this track plays (a bank select and program change on its channel)");
    armButton.setTooltip ("Arm: record the MIDI input into this track, and hear it on this track's channel");
    muteButton.setTooltip ("Mute this track");
    soloButton.setTooltip ("Solo: while any track is soloed, only soloed tracks play");
    armButton.onClick = [this]
    {
        if (onArmClicked)
            onArmClicked();
    };
    muteButton.onClick = [this]
    {
        if (onMuteClicked)
            onMuteClicked();
    };
    soloButton.onClick = [this]
    {
        if (onSoloClicked)
            onSoloClicked();
    };

    setSize (200, 50);
}

// Nothing here may notify: a notifying setSelectedId would run onChange and send the song's own
// instrument back to it as if the user had chosen it.
void TrackComponent::show (int instrumentId, bool muted, bool soloed, bool armed)
{
    armButton.setToggleState (armed, juce::dontSendNotification);
    instrumentBox.setSelectedId (instrumentId, juce::dontSendNotification);
    muteButton.setToggleState (muted, juce::dontSendNotification);
    soloButton.setToggleState (soloed, juce::dontSendNotification);
}

TrackComponent::~TrackComponent() = default;

void TrackComponent::resized()
{
    // At a width of 180 the buttons start at 158 (S), 132 (M) and 106 (R), which leaves 46 pixels
    // between the label's end at 60 and R.
    channelLabel.setBounds (0, 0, 60, 20);
    // R, M and S in a row at the right end, 4 pixels apart, clear of the label.
    soloButton.setBounds (getWidth() - 22, 1, 22, 19);
    muteButton.setBounds (getWidth() - 48, 1, 22, 19);
    armButton.setBounds (getWidth() - 74, 1, 22, 19);
    instrumentBox.setBounds (0, 22, getWidth(), 20);
}
} // namespace brevora
