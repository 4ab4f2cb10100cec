#include "editor/BrevoraVSTEditor.h"
#include "look/Palette.h"
#include "midifiles/ArrangementExport.h"
#include "toolbar/ToolbarLayout.h"
#include "widgets/UserSettings.h"

namespace brevora
{
using namespace ArrangementGeometry;

namespace
{
    constexpr int ScorePanelGap = 45;     // under the grid: its scroll bar and a gap
    constexpr int ScorePanelHeight = 200; // the score panel under the grid
    constexpr int ResizeCornerWidth = 22; // the window's resize corner, kept clear
} // namespace

BrevoraVSTEditor::BrevoraVSTEditor (BrevoraVSTProcessor& owner)
    : AudioProcessorEditor (owner)
    , processorRef (owner)
    , shown (owner.getSong())
    , toolbar (shown, messages, owner.getPlaybackEngine().getTransport(), isStandalone())
    , arrangement (shown, messages, toolbar.getTransportBar())
    , trackHeaders (shown)
    , fileActions (shown, arrangement, *this, messages)
    , scorePanel (shown, arrangement, &fileActions)
    , pianoRolls (owner, shown, *this, toolbar.getTransportBar(), messages)
    , notices (owner, shown, messages)
{
    messages =
        WindowMessages::shownWith ([this] (const juce::String& title, const juce::String& message) { noticeBar.show (title, message); });
    shown.onMovedOn = [this] { tellEditRefusedAsMovedOn(); };

    setSize (1100, 600);
    setResizable (true, true);
    setResizeLimits (MinEditorWidth, MinEditorHeight, 3840, 2160);

    // The arrangement lies under the other parts: it spans the window.
    addAndMakeVisible (arrangement);
    addAndMakeVisible (trackHeaders);
    addAndMakeVisible (scorePanel);
    addAndMakeVisible (toolbar);
    addChildComponent (noticeBar);
    connectParts();

    // Opening the window builds views of the song; it changes nothing.
    processorRef.getSong().addListener (this);
    showSong();
    processorRef.getPlaybackEngine().attachEditor();
    showForeignStateNotice();

    setWantsKeyboardFocus (true);
    setWindowScale (UserSettings::windowScale());
    resized();
}

BrevoraVSTEditor::~BrevoraVSTEditor()
{
    processorRef.getSong().removeListener (this);
    cancelPendingUpdate();
    processorRef.editorClosed (fileActions.validMidiFolderPath(), shown.get().version);
    // Every save also rewrites the arrangement export, written off this
    // thread so that the window closes at once.
    processorRef.getExportWriter().write (shown.pointer(), ArrangementExport::defaultFile());
    processorRef.getPlaybackEngine().detachEditor();
    arrangement.endGesture();
}

void BrevoraVSTEditor::connectParts()
{
    auto& transport = toolbar.getTransportBar();
    toolbar.onAddTrack = [this] { trackHeaders.addTrack(); };
    toolbar.onRemoveTrack = [this] { trackHeaders.removeTrack(); };
    toolbar.onTool = [this] (EditTool tool) { arrangement.setTool (tool); };
    toolbar.onDeleteClips = [this] { arrangement.deleteSelectedClip(); };
    toolbar.onZoomIn = [this] { arrangement.zoomIn(); };
    toolbar.onZoomOut = [this] { arrangement.zoomOut(); };
    toolbar.onUndo = [this] { arrangement.undo(); };
    toolbar.onRedo = [this] { arrangement.redo(); };
    toolbar.onSaveMidi = [this] { fileActions.chooseAndSaveMidi(); };
    toolbar.onLoadMidi = [this] { fileActions.chooseAndLoadMidi(); };
    toolbar.onSetMidiFolder = [this] { fileActions.showMidiFolderDialog(); };
    toolbar.onDragMidi = [this] { fileActions.dragArrangementOut(); };
    toolbar.onWindowScale = [this] (int percent)
    {
        UserSettings::setWindowScale (percent);
        setWindowScale (percent);
    };

    arrangement.gridTicks = [this] { return toolbar.gridTicks(); };
    arrangement.onToolChanged = [this] (EditTool tool) { toolbar.showTool (tool); };
    arrangement.onTrackScrolled = [this] (int pixels) { trackHeaders.setScroll (pixels); };
    arrangement.onOpenClip = [this] (ClipComponent& clip) { pianoRolls.open (&clip); };
    arrangement.onExportClip = [this] (ClipComponent& clip) { fileActions.chooseAndExportClip (&clip); };
    arrangement.onDragClipsOut = [this] (const std::vector<ClipComponent*>& list) { return fileActions.dragClipsOut (list); };
    trackHeaders.onWheel = [this] (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
    { arrangement.mouseWheelMove (e.getEventRelativeTo (&arrangement), wheel); };

    transport.onPositionDisplayChanged = [this]
    {
        processorRef.getPlaybackEngine().reclaimSnapshots();
        arrangement.repaint (arrangement.gridArea().withTop (0)); // the playhead
    };
    transport.onPlayStarted = [this] { checkForAudioDevice(); };
}

void BrevoraVSTEditor::checkForAudioDevice()
{
    // The standalone application plays only with an audio device running: if
    // no block comes after "|>", say so instead of showing a playhead that
    // never moves.
    if (!isStandalone())
        return;
    const auto before = processorRef.getBlocksProcessed();
    juce::Timer::callAfterDelay (NoDeviceCheckMs,
                                 [safe = juce::Component::SafePointer<BrevoraVSTEditor> (this), before]
                                 {
                                     if (safe == nullptr)
                                         return;
                                     auto& transport = safe->toolbar.getTransportBar();
                                     if (!transport.isPlaying() || safe->processorRef.getBlocksProcessed() != before)
                                         return;
                                     transport.stop();
                                     safe->messages.notice ("Nothing Plays",
                                                            "No audio device is running. Choose one with Options, "
                                                            "Audio/MIDI Settings, at the top of the window.");
                                 });
}

//==============================================================================
// Showing the song

void BrevoraVSTEditor::songChanged (const Song::Change& change)
{
    if (change.kind == Song::ChangeKind::replaced)
        songReplaced = true;
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        cancelPendingUpdate();
        handleAsyncUpdate();
    }
    else
    {
        triggerAsyncUpdate();
    }
}

void BrevoraVSTEditor::handleAsyncUpdate()
{
    if (songReplaced.exchange (false))
        showReplacedSong();
    showSong();
}

void BrevoraVSTEditor::showReplacedSong()
{
    arrangement.showReplacedSong();
    fileActions.showReplacedSong();
    showForeignStateNotice();
}

void BrevoraVSTEditor::showSong()
{
    shown.catchUp();
    // The arrangement lays itself out and repaints (it spans the window);
    // the parts placed by its grid follow.
    arrangement.showSong();
    pianoRolls.showSong();
    trackHeaders.showSong();
    toolbar.showSong();
    fileActions.showSong();
    layOutParts();
}

void BrevoraVSTEditor::tellEditRefusedAsMovedOn() const
{
    messages.notice ("Edit Refused",
                     "The song changed meanwhile (a recording, or a state from the host), so the edit was not made. The window now shows "
                     "the song as it is: try again.");
}

void BrevoraVSTEditor::showForeignStateNotice()
{
    if (processorRef.holdsForeignState())
        scorePanel.appendLog ("NOTE: The state the host handed in is not a Brevora Generator arrangement (another plug-in's, or "
                              "damaged). It is handed back unchanged until you edit.");
}

//==============================================================================
// Layout and painting

void BrevoraVSTEditor::resized()
{
    // Laid out again even at the same size: the window lays out after its
    // view state changed too.
    if (arrangement.getBounds() == getLocalBounds())
        arrangement.resized();
    else
        arrangement.setBounds (getLocalBounds());
    layOutParts();
}

void BrevoraVSTEditor::layOutParts()
{
    const auto bounds = getLocalBounds();
    const auto grid = arrangement.gridArea();
    toolbar.setBounds (0, 0, getWidth(), ToolbarLayout::Height);
    trackHeaders.setBounds (0, GridTop, TrackHeaderWidth, grid.getHeight());
    // Clear of the window's resize corner at the bottom right.
    scorePanel.setBounds (grid.getX(), grid.getBottom() + ScorePanelGap, getWidth() - grid.getX() - ResizeCornerWidth, ScorePanelHeight);
    noticeBar.placeIn (grid);
    // Both cover the whole window.
    pianoRolls.placeIn (bounds);
    fileActions.placeIn (bounds);
}

void BrevoraVSTEditor::paint (juce::Graphics& g)
{
    // The header column and the grid are filled opaquely by their parts; not
    // filling them twice spares a large part of a full repaint.
    const auto grid = arrangement.gridArea();
    {
        juce::Graphics::ScopedSaveState background (g);
        g.excludeClipRegion (trackHeaders.getBounds());
        g.excludeClipRegion (grid);
        g.fillAll (Palette::windowBackground);
    }
    g.setColour (Palette::headerBackground);
    g.fillRect (0, 0, TrackHeaderWidth, GridTop);
    g.setColour (Palette::text.withAlpha (0.7f));
    g.drawText ("Tracks", juce::Rectangle<int> (10, 10, 80, 25), juce::Justification::centredLeft, true);
    g.setColour (Palette::shadow.withAlpha (0.5f));
    g.drawVerticalLine (TrackHeaderWidth, 0.0f, (float) getHeight());
}

void BrevoraVSTEditor::setScaleFactor (float newHostScale)
{
    hostScale = newHostScale > 0.0f ? newHostScale : 1.0f;
    AudioProcessorEditor::setScaleFactor (hostScale * (float) windowScale / 100.0f);
}

void BrevoraVSTEditor::setWindowScale (int percent)
{
    windowScale = percent;
    toolbar.showWindowScale (percent);
    AudioProcessorEditor::setScaleFactor (hostScale * (float) windowScale / 100.0f);
}

//==============================================================================
// Keys and files

bool BrevoraVSTEditor::keyPressed (const juce::KeyPress& key)
{
    // The space bar and Home belong to the host's transport, except in the
    // standalone application, where ours is the only one (piano roll open or not).
    auto& transport = toolbar.getTransportBar();
    const auto code = key.getKeyCode();
    if (isStandalone() && code == juce::KeyPress::spaceKey)
    {
        if (transport.isPlaying())
            transport.stop();
        else
            transport.play();
        return true;
    }
    if (isStandalone() && code == juce::KeyPress::homeKey)
    {
        transport.rewind();
        return true;
    }

    // Other keys the open piano roll leaves alone belong to the host, not to
    // the arrangement hidden under it.
    if (pianoRolls.isOpen())
        return false;
    return arrangement.keyPressed (key);
}

bool BrevoraVSTEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    // The grid under the piano roll cannot be reached.
    return !pianoRolls.isOpen() && fileActions.isInterestedInFileDrag (files);
}

void BrevoraVSTEditor::fileDragEnter (const juce::StringArray& files, int x, int y) { fileActions.fileDragEnter (files, x, y); }

void BrevoraVSTEditor::fileDragMove (const juce::StringArray& files, int x, int y) { fileActions.fileDragMove (files, x, y); }

void BrevoraVSTEditor::fileDragExit (const juce::StringArray& files) { fileActions.fileDragExit (files); }

void BrevoraVSTEditor::filesDropped (const juce::StringArray& files, int x, int y) { fileActions.filesDropped (files, x, y); }

bool BrevoraVSTEditor::isStandalone() const { return processorRef.wrapperType == juce::AudioProcessor::wrapperType_Standalone; }
} // namespace brevora
