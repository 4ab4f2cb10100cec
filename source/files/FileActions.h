#pragma once

#include "engine/ShownSong.h"
#include "files/MidiFolderDialog.h"
#include "midifiles/ClipData.h"
#include "midifiles/MidiManager.h"
#include "widgets/WindowMessages.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <optional>

namespace brevora
{
class ArrangementView;
class ClipComponent;

// The window's files: Save and Load MIDI with their choosers, the MIDI folder,
// the arrangement export, clips exported or dragged out as files, and MIDI
// files dragged in over the grid (where they would land, shown on the grid
// while they hover). What a load or a drop does to the song is SongImport's.
class FileActions
{
public:
    FileActions (ShownSong& song, ArrangementView& view, juce::Component& window, const WindowMessages& messages);
    ~FileActions();

    // The song's MIDI folder, when it names one.
    void showSong();
    // A new song from the host: what belonged to the old one goes (as in a
    // newly opened window, a song without a folder means the default one).
    void showReplacedSong();
    // The folder dialog covers the window.
    void placeIn (juce::Rectangle<int> windowBounds);
    juce::String validMidiFolderPath() const;
    MidiManager* getMidiManager() const noexcept { return midiManager.get(); }
    MidiFolderDialog* getMidiFolderDialog() const noexcept { return midiFolderDialog.get(); }

    //==========================================================================
    // Writing
    // Writes the arrangement export; false when the file could not be written.
    bool exportArrangement();
    juce::File getExportFile() const { return exportFile; }
    // The export written for DRAG MIDI, or an empty File (and a message) when
    // writing failed.
    juce::File writeArrangementForDrag();
    juce::File createClipMidiFile (ClipComponent* clip);
    juce::File createMultiClipMidiFile();
    void chooseAndSaveMidi();
    // What the chooser does with the file picked; `overwriteConfirmed` when
    // the user has already agreed to replace that very file.
    void saveMidiTo (juce::File file, bool overwriteConfirmed);
    // Asks where to save the clip as a MIDI file (the drag-out file's content).
    void chooseAndExportClip (ClipComponent* clip);
    // What the export writes the clip to once the user chose a file.
    bool exportClipTo (ClipComponent* clip, juce::File file);

    //==========================================================================
    // Reading
    void chooseAndLoadMidi();
    void loadMidiFrom (const juce::File& file);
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
    void showMidiFolderDialog();

    //==========================================================================
    // Dragging out and in
    // DRAG MIDI: the whole arrangement leaves the window as a file.
    void dragArrangementOut();
    // Clips dragged out of the grid; whether the drag started.
    bool dragClipsOut (const std::vector<ClipComponent*>& list);
    // Hooks the MIDI file writers fill in: each returns the file it wrote, or
    // an empty File when it wrote none (then no drag starts).
    std::function<juce::File()> writeArrangementDragFile;
    std::function<juce::File (const std::vector<ClipComponent*>&)> writeClipDragFile;
    // Starts the desktop drag of a written file; replaceable so that tests can
    // watch it without a window system.
    std::function<bool (const juce::File&)> startExternalFileDrag;

    // A file dragged over the window (window coordinates).
    bool isInterestedInFileDrag (const juce::StringArray& files) const;
    void fileDragEnter (const juce::StringArray& files, int x, int y);
    void fileDragMove (const juce::StringArray& files, int x, int y);
    void fileDragExit (const juce::StringArray& files);
    void filesDropped (const juce::StringArray& files, int x, int y);
    bool isDragActive() const noexcept { return fileDragActive; }
    int getDropTrackIndex() const noexcept { return dropTrackIndex; }
    int getDropQuarter() const noexcept { return dropQuarter; }
    juce::Rectangle<int> getDropHighlight() const noexcept { return dropHighlight; }
    // "Track t, Bar b.beat" of the drop point, in the song's bars and beats.
    juce::String dropLabel() const;

private:
    ShownSong& shown;
    ArrangementView& view;
    juce::Component& window;
    const WindowMessages& messages;
    std::unique_ptr<MidiManager> midiManager;
    juce::File exportFile;
    bool fileDragActive = false;
    int dropTrackIndex = -1;
    int dropQuarter = -1;
    juce::Rectangle<int> dropHighlight;
    std::unique_ptr<MidiFolderDialog> midiFolderDialog;

    void showDrop();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FileActions)
};
} // namespace brevora
