#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevora
{
class MidiManager;

// An overlay over the whole editor in which the user sets the MIDI folder:
// typed into the path field or picked with "Browse...".
class MidiFolderDialog : public juce::Component
{
public:
    explicit MidiFolderDialog (MidiManager& manager);
    ~MidiFolderDialog() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The panel the controls sit on: the dialog less 100 pixels on every side.
    juce::Rectangle<int> panelBounds() const { return getLocalBounds().reduced (100); }

    MidiManager& midiManager;
    std::function<void()> onClose;
    juce::TextButton browseButton { "Browse..." };
    juce::TextButton okButton { "OK" };
    juce::TextButton cancelButton { "Cancel" };
    juce::Label folderLabel { {}, "MIDI Folder:" };
    juce::TextEditor pathEditor;

    // Replaceable so that tests can pick a folder without a system dialog.
    std::function<void (std::function<void (const juce::File&)>)> browseForFolder;

private:
    void close();

    std::shared_ptr<juce::FileChooser> chooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiFolderDialog)
};
} // namespace brevora
