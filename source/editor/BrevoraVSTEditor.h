#pragma once

#include "editor/EditTool.h"
#include "editor/EditorGeometry.h"
#include "editor/MidiFolderDialog.h"
#include "editor/NoticeBar.h"
#include "editor/Parser.h"
#include "editor/Player.h"
#include "editor/ScoreComponent.h"
#include "editor/TrackComponent.h"
#include "engine/ArrangementConstants.h"
#include "engine/ArrangementRules.h"
#include "engine/GridDivision.h"
#include "engine/SongCommands.h"
#include "midifiles/MidiManager.h"
#include "pianoroll/PianoRollComponent.h"
#include "plugin/BrevoraVSTProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <unordered_map>
#include <unordered_set>

namespace brevora
{
namespace test
{
    struct EditorProbe;
}

// The plug-in's window: toolbar, track headers, the arrangement grid with its
// clips, and the transport. It shows the processor's song and sends it
// commands; what it holds itself is view state (zoom, scroll, selection, the
// tool, the gesture in progress). Its implementation is split by concern:
// layout, painting, mouse tools, edits.
class BrevoraVSTEditor : public juce::AudioProcessorEditor,
                         public juce::ScrollBar::Listener,
                         public juce::DragAndDropContainer,
                         public juce::FileDragAndDropTarget,
                         private Song::Listener,
                         private juce::AsyncUpdater,
                         private juce::Timer
{
public:
    explicit BrevoraVSTEditor (BrevoraVSTProcessor& owner);
    ~BrevoraVSTEditor() override;

    //==========================================================================
    // Layout (EditorLayout.cpp)
    void resized() override;
    // A host's scale (HiDPI) times the user's window scale (the Scale menu,
    // kept per user in UserSettings).
    void setScaleFactor (float hostScale) override;
    void setWindowScale (int percent);
    int getWindowScale() const noexcept { return windowScale; }
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;
    // The lanes (with their headers) and the timeline scroll by pixels, each
    // within its content.
    void scrollTracksBy (int pixels);
    void scrollTimeBy (int pixels);
    int getTrackScroll() const noexcept { return trackScroll; }
    void setTool (EditTool tool);
    // Zoom by one step ("+", "-", Ctrl+wheel around the pointer), and to fit
    // the song (a double-click on the ruler, F).
    void zoomIn();
    void zoomOut();
    void zoomToFit();
    void zoomTo (int bars, int anchorX);
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    int getPixelsPerQuarter() const;
    int getTimelineWidth() const;
    // The timeline's length: it grows with the song, 8 bars past its last
    // clip, from 33 bars up to 999.
    int timelineBars() const noexcept;
    int timelineQuarters() const noexcept { return ArrangementRules::timelineQuarters (*shown); }
    int getGridTicks() const;
    int snapTicksToGrid (int ticks) const;
    // The song's meter and tempo as this window shows them; bars everywhere
    // in the window are the song's bars.
    const SongTiming& timing() const noexcept { return shown->settings.timing; }
    // The grid shows visibleBars of the song's bars: this many ticks, or
    // quarters (not whole where a bar is not, as in 7/8).
    int64_t visibleTicks() const noexcept { return std::max<int64_t> (1, timing().barStartTick (visibleBars)); }
    double visibleQuarters() const noexcept { return (double) visibleTicks() / TicksPerQuarter; }
    // The whole quarters across the grid (rounded down where a bar is not whole).
    int quartersVisible() const noexcept { return (int) std::max<int64_t> (1, visibleTicks() / TicksPerQuarter); }
    int xOfQuarter (int q) const; // in clipContainer coordinates
    // The editor x of a tick of the timeline, and the tick and whole quarter
    // under a pixel of the timeline (counted from its start, so x - grid x +
    // scroll), rounded toward 0.
    int xOfTick (int64_t tick) const;
    int64_t tickAtPixel (int pixel) const;
    int quarterAtPixel (int pixel) const;
    juce::Rectangle<int> clipBoundsFor (const ScoreComponent& clip) const;

    //==========================================================================
    // Painting (EditorPainting.cpp)
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;
    // The editor x of the transport position, or nothing when it is off the grid.
    std::optional<int> playheadX() const;
    // The loop range on the ruler: bright while it loops, faint while it does not.
    void paintLoopBand (juce::Graphics& g, LoopRange range, bool beingSet) const;
    // How many bars apart ruler labels or bar lines go to stay minPixels apart.
    int barStepFor (int gridWidth, int minPixels) const noexcept;

    //==========================================================================
    // Mouse and keys (EditorMouseTools.cpp)
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool keyPressed (const juce::KeyPress& key) override;
    ScoreComponent* clipAt (juce::Point<int> editorPoint) const;
    void deleteSelectedClip();
    // Ctrl+C, Ctrl+X, Ctrl+V and Ctrl+D on clips. Each is one undoable step; a
    // paste or duplicate that would overlap a clip or leave the tracks or the
    // timeline is refused as a whole, with a message. False when there was
    // nothing to do (no selection, an empty clipboard).
    bool copySelectedClips();
    bool cutSelectedClips();
    // The copied clips with their first at the playhead's quarter and their
    // top track on the selected clip's track (their own without a selection).
    bool pasteClips();
    // A copy of the selected clips right after the selection's end.
    bool duplicateSelectedClips();
    void selectAllClips();
    void clearClipSelection();
    bool isSelected (const ScoreComponent* clip) const;

    // Hooks the MIDI file writers fill in: each returns the file it wrote, or
    // an empty File when it wrote none (then no drag starts).
    std::function<juce::File()> writeArrangementDragFile;
    std::function<juce::File (const std::vector<ScoreComponent*>&)> writeClipDragFile;
    // Starts the desktop drag of a written file; replaceable so that tests can
    // watch it without a window system.
    std::function<bool (const juce::File&)> startExternalFileDrag;

    //==========================================================================
    // Piano roll (EditorPianoRoll.cpp)
    // Opens the piano roll over the whole editor on a clip; a null clip opens nothing.
    void openPianoRoll (ScoreComponent* clip);
    bool isPianoRollOpen() const noexcept { return pianoRoll != nullptr && pianoRoll->isVisible(); }
    // While the piano roll shows, chords played with the transport stopped
    // go into its clip at its step cursor; otherwise nobody takes them.
    void followPianoRollWithStepInput();

    //==========================================================================
    // Files (EditorFiles.cpp)
    // Writes the arrangement export; false when the file could not be written.
    bool exportArrangement();
    // The export written for DRAG MIDI, or an empty File (and a message) when
    // writing failed.
    juce::File writeArrangementForDrag();
    juce::File createClipMidiFile (ScoreComponent* clip);
    juce::File createMultiClipMidiFile();
    void chooseAndSaveMidi();
    void chooseAndLoadMidi();
    // What the choosers do with the file picked; `overwriteConfirmed` when the
    // user has already agreed to replace that very file.
    void saveMidiTo (juce::File file, bool overwriteConfirmed);
    void loadMidiFrom (const juce::File& file);
    void showMidiFolderDialog();
    bool isInterestedInFileDrag (const juce::StringArray& files) override;
    void fileDragEnter (const juce::StringArray& files, int x, int y) override;
    void fileDragMove (const juce::StringArray& files, int x, int y) override;
    void fileDragExit (const juce::StringArray& files) override;
    void filesDropped (const juce::StringArray& files, int x, int y) override;
    void paintDropFeedback (juce::Graphics& g);
    // "Track t, Bar b.beat" of the drop point, in the song's bars and beats.
    juce::String dropLabel() const;
    // Whether this many more clips with this many notes in all stay within
    // what an arrangement keeps.
    bool hasRoomFor (size_t notesOfNewClips, size_t newClips = 1) const;
    // Replaces every clip by the given ones, adding tracks while there are
    // fewer than `tracksNeeded`; one undoable step, then the export is written.
    // With `instrumentNames` (a score's), tracks 1.. take the menu entries
    // those names match, letter case ignored, and Piano where none does.
    // With `timing`, the song takes that meter and tempo in the same step.
    void replaceArrangement (const std::vector<ClipData>& clipData,
                             int tracksNeeded,
                             const juce::String& undoName,
                             const juce::StringArray* instrumentNames = nullptr,
                             std::optional<SongTiming> timing = std::nullopt);
    // What the Sync button sets: playback follows the host's transport.
    void setHostSync (bool shouldFollowHost);

    // The message boxes and the overwrite question; replaceable so that tests
    // can answer them without a window system.
    std::function<void (juce::MessageBoxIconType, const juce::String& title, const juce::String& message)> showMessage;
    // A refusal or what was left out, told in the window without stopping the
    // work (the notice bar over the grid); replaceable as showMessage is.
    std::function<void (const juce::String& title, const juce::String& message)> showNotice;
    std::function<void (const juce::File&, std::function<void (bool)>)> confirmOverwrite;

    //==========================================================================
    // Arrangement edits (EditorArrangement.cpp). Each is one undoable step on
    // the song, which the processor publishes for playback.
    Song& getSong() const noexcept { return processorRef.getSong(); }
    // Commands on the song as this window shows it: refused once the song has
    // moved on to something the window has not shown yet (a change made on
    // another thread, shown on the next message), and the user told so.
    SongCommands commands() const
    {
        return SongCommands (getSong(), shown, [this] { tellEditRefusedAsMovedOn(); });
    }
    // The song as this window shows it.
    const Arrangement& shownSong() const noexcept { return *shown; }
    ScoreComponent* addClip (int track, int startQ, int lengthQ, std::vector<MidiNote> notes = {});
    void removeClip (ScoreComponent* clip);
    void removeClips (const std::vector<ScoreComponent*>& toRemove);
    void clearClips();
    void addTrack();
    void removeTrack();
    void fillInstrumentMenu (juce::ComboBox* box);
    bool clipOverlaps (int track, int startQ, int lengthQ, const ScoreComponent* ignore) const noexcept;
    ScoreComponent* findClip (uint64_t clipId) const noexcept;

    bool undo();
    bool redo();

    // Track and clip settings. Each change is one undoable step and takes
    // effect in playback at once.
    void toggleTrackMute (int track);
    void toggleTrackSolo (int track);
    // Arming is a setting of the moment: no undo step.
    void toggleTrackArmed (int track);
    void setTrackInstrument (int track, int instrumentId);
    void setClipMuted (ScoreComponent* clip, bool shouldBeMuted);
    const TrackSettingsList& getTrackSettings() const noexcept { return shown->settings.tracks; }

    // The loop of the plug-in's own transport, in whole bars (Loop toggle and
    // ruler drags). Kept in the state.
    void setLoop (LoopRange range);

    // The meter and tempo fields: a valid value changes the song in one
    // undoable step; anything else, or a meter refused, shows the song's again.
    void meterTyped (const juce::String& text);
    void tempoTyped (const juce::String& text);
    // The Loop button: loops over the range, or, when none is set yet, over
    // the four bars from the playhead's bar.
    void toggleLoop();
    LoopRange getLoop() const noexcept { return shown->settings.loop; }

    // The MIDI file reader and writers the score panel shares.
    MidiManager* getMidiManager() const noexcept { return midiManager.get(); }

    // What "Copy as Score" writes: the selected clips, or every clip when none
    // is selected (`selectedOnly` says which) and the tracks' instrument names.
    std::vector<ClipRecord> clipsForScore (bool& selectedOnly) const;
    juce::StringArray instrumentNames() const;
    size_t clipCount() const noexcept { return clips.size(); }

    // How long after "|>" the standalone application looks for audio blocks.
    static constexpr int NoDeviceCheckMs = 500;
    // How often the window looks whether MIDI input was lost.
    static constexpr int LostInputCheckMs = 250;

private:
    std::shared_ptr<const Arrangement> shown; // the song as shown
    ClipList clips;                           // one view per clip, in the song's order
    std::vector<std::unique_ptr<TrackComponent>> tracks;
    BrevoraVSTProcessor& processorRef;
    juce::Rectangle<int> gridArea;
    juce::Component clipContainer;
    juce::TextButton addTrackButton { "+ Track" };
    juce::TextButton removeTrackButton { "- Track" };
    juce::TextButton selectButton { "Select" };
    juce::TextButton drawButton { "Draw" };
    juce::TextButton dragButton { "Drag" };
    juce::TextButton resizeButton { "Resize" };
    juce::TextButton deleteButton { "Delete" };
    juce::TextButton dragMidiButton { "DRAG MIDI" };
    juce::TextButton zoomInButton { "+" };
    juce::TextButton zoomOutButton { "-" };
    juce::TextButton saveMidiButton { "Save MIDI" };
    juce::TextButton loadMidiButton { "Load MIDI" };
    juce::TextButton undoButton { "Undo" };
    juce::TextButton redoButton { "Redo" };
    // Playback follows the host's transport (plug-in formats only).
    juce::TextButton syncButton { "Sync" };
    // Loops the plug-in's own transport over the loop range.
    juce::TextButton loopButton { "Loop" };
    juce::Label gridLabel;
    juce::ComboBox gridBox;
    juce::ComboBox scaleBox; // the window's scale
    // The song's meter (common ones listed, any typed) and tempo.
    juce::ComboBox meterBox;
    juce::Label tempoField;
    juce::Label tempoUnit;
    float hostScale = 1.0f;
    int windowScale = 100;
    juce::ScrollBar timelineScrollBar { false };
    // The lanes scroll up and down when they do not fit the window; the
    // headers live in their own area and scroll with them.
    juce::ScrollBar trackScrollBar { true };
    juce::Component headerArea;
    int trackScroll = 0;
    EditTool currentTool = EditTool::Select;

    ScoreComponent* selectedClip = nullptr;
    std::vector<ScoreComponent*> selectedClips;
    int visibleBars = EditorGeometry::DefaultVisibleBars;
    int scrollOffset = 0;
    std::unique_ptr<PianoRollComponent> pianoRoll;
    std::unique_ptr<Parser> scorePanel;
    std::unique_ptr<Player> player;

    std::unique_ptr<MidiManager> midiManager;
    juce::File exportFile;
    bool fileDragActive = false;
    int dropTrackIndex = -1;
    int dropQuarter = -1;
    juce::Rectangle<int> dropHighlight;
    std::unique_ptr<MidiFolderDialog> midiFolderDialog;
    juce::TooltipWindow tooltipWindow { this };
    NoticeBar noticeBar;

    using ClipPlacement = ArrangementRules::Placement;

    friend struct test::EditorProbe;

    // The mouse gesture in progress, one object per kind (EditorMouseTools.cpp).
    class Gesture;
    class SeekGesture;
    class PanGesture;
    class ResizeGesture;
    class MoveGesture;
    class BandSelectGesture;
    class DrawGesture;
    class LoopGesture;
    std::unique_ptr<Gesture> gesture;
    std::unique_ptr<Gesture> gestureFor (const juce::MouseEvent& press);
    void paintGesture (juce::Graphics& g) const;

    // What Ctrl+C or Ctrl+X took: the clips as laid out, from the group's
    // first quarter and top track.
    struct CopiedClip
    {
        int trackOffset, startOffset, lengthQ;
        std::vector<MidiNote> notes;
        std::vector<ControlEvent> controls;
    };
    std::vector<CopiedClip> copiedClips;
    int copiedTopTrack = 1;
    std::vector<ScoreComponent*> selectionInOrder() const;
    // Adds the clips as one undoable step and selects them, unless any would
    // overlap a clip or leave the tracks or the timeline (noPlace), or the
    // arrangement would hold more than it keeps (noRoom).
    using Placing = ArrangementRules::Placing;
    Placing addClipsAsOneStep (const juce::String& name, const std::vector<ClipRecord>& added);
    void reportRefusedPlacing (Placing result, const juce::String& title, const juce::String& noPlace);
    // Scrolls the view so that the clip shows (a paste or duplicate out of sight).
    void revealClip (const ScoreComponent* clip);

    void showTrackSettings();
    // Views of clips with their tracks' settings, for the files.
    std::vector<ClipView> viewsOf (const std::vector<ScoreComponent*>& list) const;
    void showClipMenu (ScoreComponent& clip);

public:
    // The clip menu's commands (1 open, 2 mute, 3 duplicate, 4 delete, 5 export).
    void runClipCommand (uint64_t clipId, int command);
    // Asks where to save the clip as a MIDI file (the drag-out file's content).
    void chooseAndExportClip (ScoreComponent* clip);
    // What the export writes the clip to once the user chose a file.
    bool exportClipTo (ScoreComponent* clip, juce::File file);

private:
    std::unordered_map<uint64_t, ScoreComponent*> clipsById; // every clip of `clips`

    // The song changed: on the message thread the window shows it at once,
    // from any other thread (a state from the host) at the next message.
    void songChanged (const Song::Change& change) override;
    void handleAsyncUpdate() override;
    // Tells once of MIDI input lost since any window last told of it, and of
    // a host meter that differs from the song's.
    void timerCallback() override;
    void tellHostMeter();
    std::optional<std::pair<TimeSignature, TimeSignature>> toldMeters; // host's, song's
    std::atomic<bool> songReplaced { false };
    // Makes the views match the song: clips, tracks, settings, buttons.
    void showSong();
    void showTiming();
    // A new song from the host: what belonged to the old one goes.
    void showReplacedSong();

    void layoutClips();
    // Ends the gesture's previews and makes where they show one undoable step.
    void commitPlacements (const juce::String& name, const std::vector<ScoreComponent*>& moved);
    std::vector<ClipPlacement> placementsOf (const std::vector<ScoreComponent*>& list) const;
    void endGestures();
    void addTrackHeader();
    void removeTrackHeader();
    void seekToEditorX (int x);
    bool isStandalone() const;
    void forgetSelection (const std::unordered_set<const ScoreComponent*>& gone);
    juce::String validMidiFolderPath() const;

    // Offers the MIDI folder on a right-click of "Save MIDI" or "Load MIDI".
    struct FolderMenuOpener : public juce::MouseListener
    {
        explicit FolderMenuOpener (BrevoraVSTEditor& e)
            : editor (e)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        BrevoraVSTEditor& editor;
    };
    FolderMenuOpener folderMenuOpener { *this };
    void showForeignStateNotice();
    void tellEditRefusedAsMovedOn() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrevoraVSTEditor)
};
} // namespace brevora
