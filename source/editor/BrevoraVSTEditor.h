#pragma once

#include "arrangement/ArrangementView.h"
#include "editor/NoticeBar.h"
#include "editor/ProcessorNotices.h"
#include "engine/ShownSong.h"
#include "files/FileActions.h"
#include "pianoroll/PianoRollHost.h"
#include "plugin/BrevoraVSTProcessor.h"
#include "scorepanel/ScorePanel.h"
#include "toolbar/Toolbar.h"
#include "tracks/TrackHeaders.h"
#include "widgets/WindowMessages.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

namespace brevora
{
// The plug-in's window: the frame that owns its parts (toolbar, track
// headers, the arrangement, the score panel, the notice bar, the piano roll
// and the file actions), lays them out, shows them the song as it changes and
// routes the keys. The parts show the processor's song and send it commands.
class BrevoraVSTEditor : public juce::AudioProcessorEditor,
                         public juce::DragAndDropContainer,
                         public juce::FileDragAndDropTarget,
                         private Song::Listener,
                         private juce::AsyncUpdater
{
public:
    explicit BrevoraVSTEditor (BrevoraVSTProcessor& owner);
    ~BrevoraVSTEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    // A host's scale (HiDPI) times the user's window scale (the Scale menu,
    // kept per user in UserSettings).
    void setScaleFactor (float hostScale) override;
    // The standalone's transport keys (space, Home), then the open piano
    // roll's, then the arrangement's; the rest belong to the host.
    bool keyPressed (const juce::KeyPress& key) override;

    // MIDI files dragged over the window go to the file actions (not while
    // the piano roll covers the grid).
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;

    // The parts that are not components of their own, and how the window
    // speaks to the user (replaceable by tests).
    FileActions& getFileActions() noexcept { return fileActions; }
    PianoRollHost& getPianoRolls() noexcept { return pianoRolls; }
    WindowMessages& getMessages() noexcept { return messages; }

    // How long after "|>" the standalone application looks for audio blocks.
    static constexpr int NoDeviceCheckMs = 500;
    // How often the window looks whether MIDI input was lost.
    static constexpr int LostInputCheckMs = ProcessorNotices::CheckMs;

private:
    BrevoraVSTProcessor& processorRef;
    WindowMessages messages;
    ShownSong shown;
    float hostScale = 1.0f;
    int windowScale = 100;
    Toolbar toolbar;
    ArrangementView arrangement;
    TrackHeaders trackHeaders;
    FileActions fileActions;
    ScorePanel scorePanel;
    NoticeBar noticeBar;
    PianoRollHost pianoRolls;
    ProcessorNotices notices;
    juce::TooltipWindow tooltipWindow { this };
    std::atomic<bool> songReplaced { false };

    void connectParts();
    // Places the parts around the arrangement's grid.
    void layOutParts();
    void setWindowScale (int percent);
    // The song changed: on the message thread the window shows it at once,
    // from any other thread (a state from the host) at the next message.
    void songChanged (const Song::Change& change) override;
    void handleAsyncUpdate() override;
    // Makes the parts show the song as it is now.
    void showSong();
    // A new song from the host: what belonged to the old one goes.
    void showReplacedSong();
    void tellEditRefusedAsMovedOn() const;
    void showForeignStateNotice();
    void checkForAudioDevice();
    bool isStandalone() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTEditor)
};
} // namespace brevora
