#include "editor/BrevoraVSTEditor.h"
#include "editor/EditorGesture.h"
#include "editor/UserSettings.h"
#include "look/Palette.h"
#include "midifiles/ArrangementExport.h"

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
    , shown (owner.getSong().get())
    , processorRef (owner)
{
    setSize (1100, 600);
    setResizable (true, true);
    setResizeLimits (EditorGeometry::MinEditorWidth, EditorGeometry::MinEditorHeight, 3840, 2160);

    addAndMakeVisible (clipContainer);
    addAndMakeVisible (headerArea);
    addChildComponent (trackScrollBar);
    trackScrollBar.addListener (this);
    trackScrollBar.setAutoHide (false);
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
    redoButton.setTooltip ("Redo (Ctrl+Y or Ctrl+Shift+Z)");
    addTrackButton.setTooltip ("Add a track (up to 16)");
    removeTrackButton.setTooltip ("Remove the last track with its clips (Undo brings them back)");
    selectButton.setTooltip ("Select: click or drag a band to select clips, drag to move them, double-click to edit notes");
    drawButton.setTooltip ("Draw: drag on an empty lane to make a clip");
    dragButton.setTooltip ("Drag: drag the grid to scroll through the song");
    resizeButton.setTooltip ("Resize: drag a clip's right edge to change its length");
    deleteButton.setTooltip ("Delete the selected clips (Delete)");
    dragMidiButton.setTooltip ("Drag the whole arrangement out as a MIDI file");
    zoomInButton.setTooltip ("Zoom in (Ctrl+wheel zooms around the pointer)");
    zoomOutButton.setTooltip ("Zoom out (F or a double-click on the ruler fits the song)");
    gridBox.setTooltip ("The grid that drawing, moving and resizing snap to");

    gridLabel.setText ("Q:", juce::dontSendNotification);
    gridLabel.setColour (juce::Label::textColourId, Palette::text);

    GridDivision::fillMenu (gridBox);

    for (const int percent : UserSettings::Scales)
        scaleBox.addItem (juce::String (percent) + "%", percent);
    scaleBox.setTooltip ("The window's scale, kept for you across projects");
    scaleBox.onChange = [this]
    {
        if (scaleBox.getSelectedId() > 0)
        {
            UserSettings::setWindowScale (scaleBox.getSelectedId());
            setWindowScale (scaleBox.getSelectedId());
        }
    };
    addAndMakeVisible (scaleBox);

    // The song's meter and tempo, beside the transport they set.
    for (const auto* meter : { "2/4", "3/4", "4/4", "5/4", "2/2", "3/8", "5/8", "6/8", "7/8", "9/8", "12/8" })
        meterBox.addItem (meter, meterBox.getNumItems() + 1);
    meterBox.setEditableText (true);
    meterBox.setTooltip ("The song's meter: choose one or type any, as 7/8 (1 to 32 over 2, 4, 8 or 16)");
    meterBox.onChange = [this] { meterTyped (meterBox.getText()); };
    addAndMakeVisible (meterBox);
    tempoField.setEditable (true, true, false);
    tempoField.setJustificationType (juce::Justification::centred);
    tempoField.setColour (juce::Label::outlineColourId, Palette::text.withAlpha (0.4f));
    tempoField.setColour (juce::Label::textColourId, Palette::text);
    tempoField.setColour (juce::Label::backgroundColourId, Palette::button);
    tempoField.setTooltip ("The song's tempo in beats (quarter notes) per minute, 20 to 999; click to type one");
    tempoField.onTextChange = [this] { tempoTyped (tempoField.getText()); };
    addAndMakeVisible (tempoField);
    tempoUnit.setText ("bpm", juce::dontSendNotification);
    tempoUnit.setColour (juce::Label::textColourId, Palette::text.withAlpha (0.8f));
    tempoUnit.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tempoUnit);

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
    addChildComponent (noticeBar);
    showNotice = [this] (const juce::String& title, const juce::String& message) { noticeBar.show (title, message); };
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

    // Opening the window builds views of the song; it changes nothing.
    tracks.reserve (MaxTracks);
    midiManager = std::make_unique<MidiManager>();
    auto& song = processorRef.getSong();
    song.addListener (this);
    showSong();
    processorRef.getPlaybackEngine().attachEditor();
    auto& engine = processorRef.getPlaybackEngine();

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
    // The standalone application plays only with an audio device running: if
    // no block comes after "|>", say so instead of showing a playhead that
    // never moves.
    player->onPlayStarted = [this]
    {
        if (!isStandalone())
            return;
        const auto before = processorRef.getBlocksProcessed();
        juce::Timer::callAfterDelay (NoDeviceCheckMs,
                                     [safe = juce::Component::SafePointer<BrevoraVSTEditor> (this), before]
                                     {
                                         if (safe == nullptr || safe->player == nullptr || !safe->player->isPlaying() ||
                                             safe->processorRef.getBlocksProcessed() != before)
                                             return;
                                         safe->player->stop();
                                         safe->showNotice ("Nothing Plays",
                                                           "No audio device is running. Choose one with Options, "
                                                           "Audio/MIDI Settings, at the top of the window.");
                                     });
    };

    startExternalFileDrag = [this] (const juce::File& file)
    { return performExternalDragDropOfFiles ({ file.getFullPathName() }, false, this); };
    writeArrangementDragFile = [this] { return writeArrangementForDrag(); };
    writeClipDragFile = [this] (const std::vector<ScoreComponent*>& list)
    { return list.size() < 2 ? createClipMidiFile (list.empty() ? nullptr : list.front()) : createMultiClipMidiFile(); };

    setWantsKeyboardFocus (true);
    setWindowScale (UserSettings::windowScale());
    resized();
    startTimer (LostInputCheckMs);
}

void BrevoraVSTEditor::timerCallback()
{
    tellHostMeter();
    const auto lost = processorRef.getLostInputEvents();
    const auto told = processorRef.getToldLostInputEvents();
    if (lost <= told)
        return;
    processorRef.setToldLostInputEvents (lost);
    const auto count = lost - told;
    showNotice ("Recording",
                juce::String (count) + (count == 1 ? " MIDI input event was" : " MIDI input events were") +
                    " lost while recording: more arrived than could be kept.");
}

void BrevoraVSTEditor::tellHostMeter()
{
    const auto host = processorRef.getHostMeter();
    if (!host)
        return;
    const auto song = timing().firstMeter();
    if (*host == song || toldMeters == std::make_pair (*host, song))
        return;
    // Once for each pair that differs: the host's bars and ours may not line up.
    toldMeters = std::make_pair (*host, song);
    showNotice ("Meter",
                "The host plays in " + host->toString() + "; this song is in " + song.toString() + ". Bars here count the song's meter.");
}

void BrevoraVSTEditor::setScaleFactor (float newHostScale)
{
    hostScale = newHostScale > 0.0f ? newHostScale : 1.0f;
    AudioProcessorEditor::setScaleFactor (hostScale * (float) windowScale / 100.0f);
}

void BrevoraVSTEditor::setWindowScale (int percent)
{
    windowScale = percent;
    scaleBox.setSelectedId (percent, juce::dontSendNotification);
    AudioProcessorEditor::setScaleFactor (hostScale * (float) windowScale / 100.0f);
}

BrevoraVSTEditor::~BrevoraVSTEditor()
{
    stopTimer();
    // The receiver calls into this window: it goes first.
    processorRef.setStepInputReceiver ({});
    if (pianoRoll != nullptr)
        pianoRoll->onVisibilityChanged = nullptr;
    getSong().removeListener (this);
    cancelPendingUpdate();
    processorRef.editorClosed (validMidiFolderPath(), shown->version);
    // Every save also rewrites the arrangement export, written off this
    // thread so that the window closes at once.
    processorRef.getExportWriter().write (shown, ArrangementExport::defaultFile());

    processorRef.getPlaybackEngine().detachEditor();
    saveMidiButton.removeMouseListener (&folderMenuOpener);
    loadMidiButton.removeMouseListener (&folderMenuOpener);
    timelineScrollBar.removeListener (this);
    trackScrollBar.removeListener (this);
    gesture.reset();
    pianoRoll.reset();
}
} // namespace brevora
