#include "editor/BrevoraVSTEditor.h"
#include "editor/EditorGesture.h"
#include "look/Palette.h"

namespace brevora
{
namespace
{
    void colourButton (juce::TextButton& b, juce::Colour colour, juce::Colour text)
    {
        b.setColour (juce::TextButton::buttonColourId, colour);
        b.setColour (juce::TextButton::textColourOffId, text);
    }
} // namespace

BrevoraVSTEditor::BrevoraVSTEditor (BrevoraVSTProcessor& owner)
    : AudioProcessorEditor (owner)
    , processorRef (owner)
{
    setSize (1100, 600);
    setResizable (true, true);
    setResizeLimits (800, 400, 2000, 1200);

    addAndMakeVisible (clipContainer);
    for (auto* b : { &addTrackButton,
                     &removeTrackButton,
                     &selectButton,
                     &drawButton,
                     &dragButton,
                     &resizeButton,
                     &deleteButton,
                     &dragMidiButton,
                     &zoomInButton,
                     &zoomOutButton,
                     &saveMidiButton,
                     &loadMidiButton })
        addAndMakeVisible (*b);
    addAndMakeVisible (gridLabel);
    addAndMakeVisible (gridBox);
    addAndMakeVisible (timelineScrollBar);
    addAndMakeVisible (undoButton);
    addAndMakeVisible (redoButton);
    clipContainer.setInterceptsMouseClicks (false, false);

    addTrackButton.onClick = [this] { addTrack(); };
    removeTrackButton.onClick = [this] { removeTrack(); };
    selectButton.onClick = [this] { setTool (EditTool::Select); };
    drawButton.onClick = [this] { setTool (EditTool::Draw); };
    dragButton.onClick = [this] { setTool (EditTool::Drag); };
    resizeButton.onClick = [this] { setTool (EditTool::Resize); };
    deleteButton.onClick = [this] { deleteSelectedClip(); };
    zoomInButton.onClick = [this] { zoomIn(); };
    zoomOutButton.onClick = [this] { zoomOut(); };
    undoButton.onClick = [this] { undo(); };
    redoButton.onClick = [this] { redo(); };
    syncButton.setClickingTogglesState (true);
    syncButton.setToggleState (processorRef.getPlaybackEngine().isHostSync(), juce::dontSendNotification);
    syncButton.onClick = [this] { setHostSync (syncButton.getToggleState()); };
    syncButton.setTooltip ("Play with the host's transport: its play, stop, position, tempo and loops");
    addChildComponent (syncButton);
    syncButton.setVisible (!isStandalone()); // the standalone has no host transport
    loopButton.setClickingTogglesState (true);
    loopButton.onClick = [this] { toggleLoop(); };
    loopButton.setTooltip ("Loop the range on the ruler (Shift+drag on the ruler sets it)");
    addAndMakeVisible (loopButton);
    undoButton.setTooltip ("Undo (Ctrl+Z)");
    redoButton.setTooltip ("Redo (Ctrl+Shift+Z)");

    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, Palette::text);

    GridDivision::fillMenu (gridBox);

    timelineScrollBar.addListener (this);
    timelineScrollBar.setAutoHide (false);

    for (auto* b : { &selectButton, &drawButton, &dragButton, &resizeButton })
        b->setClickingTogglesState (true);
    selectButton.setToggleState (true, juce::dontSendNotification);
    currentTool = EditTool::Select;

    for (auto* b : { &addTrackButton, &removeTrackButton, &zoomInButton, &zoomOutButton, &undoButton, &redoButton })
        colourButton (*b, Palette::button, Palette::text);
    for (auto* b : { &selectButton, &drawButton, &dragButton, &resizeButton, &syncButton, &loopButton })
    {
        colourButton (*b, Palette::button, Palette::text);
        b->setColour (juce::TextButton::buttonOnColourId, Palette::buttonOn);
        b->setColour (juce::TextButton::textColourOnId, Palette::text);
    }
    colourButton (deleteButton, Palette::danger, Palette::text);
    colourButton (dragMidiButton, Palette::dragOut, Palette::dragOutText);
    colourButton (saveMidiButton, Palette::fileButton, Palette::text);
    colourButton (loadMidiButton, Palette::fileButton, Palette::text);

    dragMidiButton.setInterceptsMouseClicks (false, false);
    saveMidiButton.onClick = [this] { chooseAndSaveMidi(); };
    loadMidiButton.onClick = [this] { chooseAndLoadMidi(); };
    saveMidiButton.addMouseListener (&folderMenuOpener, false);
    loadMidiButton.addMouseListener (&folderMenuOpener, false);
    saveMidiButton.setTooltip ("Right-click to set the MIDI folder");
    loadMidiButton.setTooltip ("Right-click to set the MIDI folder");

    showMessage = [] (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& message)
    { juce::AlertWindow::showMessageBoxAsync (icon, title, message, "OK"); };
    confirmOverwrite = [] (const juce::File& file, std::function<void (bool)> answer)
    {
        juce::AlertWindow::showOkCancelBox (
            juce::MessageBoxIconType::QuestionIcon,
            "Replace File?",
            file.getFileName() + " already exists. Do you want to replace it?",
            "Replace",
            "Cancel",
            nullptr,
            juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) { answer (result != 0); }));
    };

    restoringState = true;
    tracks.reserve (MaxTracks);
    for (int i = 0; i < DefaultTrackCount; ++i)
        addTrack();
    undoManager.clearUndoHistory(); // the starting tracks are not an edit

    midiManager = std::make_unique<MidiManager>();
    restoreEditorState();

    auto& engine = processorRef.getPlaybackEngine();
    engine.attachEditor();
    applyLoopToTransport();
    publishPlaybackSnapshot();
    restoringState = false;
    processorRef.onStateReplaced = [this] { reloadSavedState(); };

    scorePanel = std::make_unique<Parser> (this);
    addAndMakeVisible (*scorePanel);
    showForeignStateNotice();

    player = std::make_unique<Player> (engine.getTransport());
    player->onPositionDisplayChanged = [this]
    {
        processorRef.getPlaybackEngine().reclaimSnapshots();
        repaint (gridArea.withTop (0)); // playhead
    };
    addAndMakeVisible (*player);

    startExternalFileDrag = [this] (const juce::File& file)
    { return performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this); };
    writeArrangementDragFile = [this] { return writeArrangementForDrag(); };
    writeClipDragFile = [this] (const std::vector<ScoreComponent*>& list)
    { return list.size() < 2 ? createClipMidiFile (list.empty() ? nullptr : list.front()) : createMultiClipMidiFile(); };

    setWantsKeyboardFocus (true);
    resized();
}

BrevoraVSTEditor::~BrevoraVSTEditor()
{
    writeBackOpenPianoRoll();
    processorRef.onStateReplaced = nullptr;
    saveEditorState();

    // Withdraw the arrangement from the audio thread before any of it goes.
    processorRef.getPlaybackEngine().detachEditor();
    saveMidiButton.removeMouseListener (&folderMenuOpener);
    loadMidiButton.removeMouseListener (&folderMenuOpener);
    timelineScrollBar.removeListener (this);
    gesture.reset();
}
} // namespace brevora
