/*
 * Lets the user type or browse for the MIDI folder and hands the choice to the MidiManager it was
 * given, which must outlive it. A browsed folder is set as soon as it is picked, a typed one when
 * OK is pressed. OK then detaches the dialog and calls onClose, where the owner can store the
 * folder and let the dialog go.
 */
#include "files/MidiFolderDialog.h"
#include "look/Palette.h"

#include "midifiles/MidiManager.h"

namespace brevora
{
MidiFolderDialog::MidiFolderDialog (MidiManager& manager)
    : midiManager (manager)
{
    folderLabel.setJustificationType (juce::Justification::centredLeft);
    folderLabel.setColour (juce::Label::textColourId, Palette::text);
    addAndMakeVisible (folderLabel);

    // The false keeps the editor from sending a change message for text set by code.
    pathEditor.setText (midiManager.getMidiFolderPath(), false);
    pathEditor.setColour (juce::TextEditor::backgroundColourId, Palette::panelBackground);
    pathEditor.setColour (juce::TextEditor::textColourId, Palette::text);
    pathEditor.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    addAndMakeVisible (pathEditor);

    browseButton.setColour (juce::TextButton::buttonColourId, Palette::button);
    okButton.setColour (juce::TextButton::buttonColourId, Palette::confirmSoft);
    cancelButton.setColour (juce::TextButton::buttonColourId, Palette::danger);
    for (auto* b : { &browseButton, &okButton, &cancelButton })
        addAndMakeVisible (*b);

    browseForFolder = [this] (std::function<void (const juce::File&)> done)
    {
        // Held as a member because the chooser must stay alive until its asynchronous answer
        // arrives.
        chooser = std::make_shared<juce::FileChooser> ("Select MIDI Folder", midiManager.getMidiFolder(), "", true);
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                              [done = std::move (done)] (const juce::FileChooser& fc) { done (fc.getResult()); });
    };

    browseButton.onClick = [this]
    {
        browseForFolder (
            [safe = juce::Component::SafePointer<MidiFolderDialog> (this)] (const juce::File& folder)
            {
                // The dialog may be gone by the time the chooser answers, and an empty File means
                // the user cancelled.
                if (safe == nullptr || folder == juce::File())
                    return;
                safe->midiManager.setMidiFolder (folder);
                safe->pathEditor.setText (safe->midiManager.getMidiFolderPath(), false);
            });
    };
    okButton.onClick = [this]
    {
        const auto text = pathEditor.getText().trim();
        // Text that names no existing folder is ignored and the old folder stays, but the dialog
        // still closes.
        if (juce::File::isAbsolutePath (text) && juce::File (text).isDirectory())
            midiManager.setMidiFolder (juce::File (text));
        close();
    };
    // Detaches the dialog without calling onClose, so the owner's closing steps don't run.
    cancelButton.onClick = [this]
    {
        if (auto* parent = getParentComponent())
            parent->removeChildComponent (this);
    };
}

MidiFolderDialog::~MidiFolderDialog() = default;

void MidiFolderDialog::close()
{
    if (auto* parent = getParentComponent())
        parent->removeChildComponent (this);
    if (onClose)
        onClose(); // may destroy this dialog: nothing after it
}

void MidiFolderDialog::paint (juce::Graphics& g)
{
    g.fillAll (Palette::dialogVeil);
    const auto panel = panelBounds().toFloat();
    g.setColour (Palette::dialogPanel);
    g.fillRoundedRectangle (panel, 10.0f);
    g.setColour (Palette::text);
    g.drawRoundedRectangle (panel, 10.0f, 2.0f);
    g.setFont (juce::Font (juce::FontOptions (20.0f)));
    const auto p = panelBounds();
    g.drawText ("Set MIDI Folder", p.getX(), p.getY() + 10, p.getWidth(), 30, juce::Justification::centred);
}

void MidiFolderDialog::resized()
{
    // With a dialog of 800 by 600 the panel is 600 wide and the inner area 560. The path field
    // then spans 110 to 450 and Browse 460 to 550, while OK and Cancel sit 10 pixels either side
    // of the middle.
    const auto inner = panelBounds().reduced (20);
    folderLabel.setBounds (inner.getX(), inner.getY() + 50, 100, 30);
    pathEditor.setBounds (inner.getX() + 110, inner.getY() + 50, inner.getWidth() - 220, 30);
    browseButton.setBounds (inner.getX() + inner.getWidth() - 100, inner.getY() + 50, 90, 30);
    okButton.setBounds (inner.getX() + inner.getWidth() / 2 - 110, inner.getBottom() - 40, 100, 35);
    cancelButton.setBounds (inner.getX() + inner.getWidth() / 2 + 10, inner.getBottom() - 40, 100, 35);
}
} // namespace brevora
