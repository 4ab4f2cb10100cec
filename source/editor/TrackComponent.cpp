/*
 * Builds a track header from a channel label and an instrument menu. The caller's function fills
 * the menu once, during construction, and the header's layout follows from its size.
 */
#include "editor/TrackComponent.h"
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

    // Calling an empty std::function throws, so a header made without one keeps an empty menu.
    if (fillMenu)
        fillMenu (&instrumentBox);

    // The change from an empty size calls resized, which places the label and the menu.
    setSize (200, 50);
}

TrackComponent::~TrackComponent() = default;

void TrackComponent::resized()
{
    channelLabel.setBounds (0, 0, 60, 20);
    // The menu takes the full width and ends at 42, inside the default height of 50.
    instrumentBox.setBounds (0, 22, getWidth(), 20);
}
} // namespace brevora
