/*
 * Takes the song out to MIDI files and back in. On the way out, clip views from the song or the
 * grid go through a builder into a file, which is then saved or handed to a desktop drag. On the
 * way in, SongImport plans what a loaded or dropped file would do, and the plan is carried out
 * here as a song command, with any message it brings. The hover handlers keep a drop point that
 * filesDropped() later uses, so a move must come before the drop. File choosers answer later, and
 * their callbacks check that the window still exists before touching this object.
 */
#include "files/FileActions.h"
#include "arrangement/ArrangementView.h"
#include "engine/ArrangementState.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/ClipFiles.h"
#include "midifiles/MidiFileWriting.h"
#include "midifiles/SongImport.h"

namespace brevora
{
using namespace ArrangementGeometry;

namespace
{
    juce::File tempFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }
} // namespace

// Song, view, window and messages are kept as references, so all four must outlive this object.
// The drag hooks get their working defaults here and can be replaced afterwards.
FileActions::FileActions (ShownSong& song,
                          ArrangementView& arrangement,
                          juce::Component& windowToCover,
                          const WindowMessages& windowMessages)
    : shown (song)
    , view (arrangement)
    , window (windowToCover)
    , messages (windowMessages)
    , midiManager (std::make_unique<MidiManager>())
{
    // The false tells the drop target that it may not move the file away, so the written file
    // stays where it is.
    startExternalFileDrag = [this] (const juce::File& file)
    { return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &window); };
    writeArrangementDragFile = [this] { return writeArrangementForDrag(); };
    // An empty list passes nullptr on, which yields an empty File and so no drag. With two or more
    // clips the list only settles which writer runs: createMultiClipMidiFile() takes its clips
    // from the view's selection.
    writeClipDragFile = [this] (const std::vector<ClipComponent*>& list)
    { return list.size() < 2 ? createClipMidiFile (list.empty() ? nullptr : list.front()) : createMultiClipMidiFile(); };
}

FileActions::~FileActions() = default;

void FileActions::showSong()
{
    // The path is tested before a juce::File is made from it, since that constructor expects an
    // absolute path. An empty or relative path leaves the manager's folder as it was.
    const auto& path = shown.get().midiFolderPath;
    if (midiManager != nullptr && path.isNotEmpty() && juce::File::isAbsolutePath (path))
        midiManager->setMidiFolder (juce::File (path));
}

void FileActions::showReplacedSong()
{
    // The dialog holds a reference to the manager, so it has to go before the manager is replaced.
    // The new song's path is not read here; showSong() does that.
    midiFolderDialog.reset();
    midiManager = std::make_unique<MidiManager>();
}

void FileActions::placeIn (juce::Rectangle<int> windowBounds)
{
    if (midiFolderDialog != nullptr)
        midiFolderDialog->setBounds (windowBounds);
}

void FileActions::replaceArrangement (const std::vector<ClipData>& clipData,
                                      int tracksNeeded,
                                      const juce::String& undoName,
                                      const juce::StringArray* instrumentNames,
                                      std::optional<SongTiming> timing)
{
    // Comes before the replacement, while the clips that a gesture in the view may refer to still
    // exist.
    view.endGesture();
    shown.commands().replaceClips (undoName, clipData, tracksNeeded, instrumentNames, timing);
    // The result is not used: the replacement stands even when the export can't be written, and a
    // later drag writes the export anew.
    exportArrangement();
}

void FileActions::dragArrangementOut()
{
    if (!writeArrangementDragFile)
        return;
    const auto file = writeArrangementDragFile();
    // An empty File from the hook means nothing was written, and it fails the existence test, so
    // no drag starts.
    if (file.existsAsFile() && file.getSize() > 0 && startExternalFileDrag)
        startExternalFileDrag (file);
}

bool FileActions::dragClipsOut (const std::vector<ClipComponent*>& list)
{
    if (!writeClipDragFile)
        return false;
    const auto file = writeClipDragFile (list);
    return file.existsAsFile() && startExternalFileDrag && startExternalFileDrag (file);
}

void FileActions::showDrop()
{
    // The mark needs an active drag and a valid point. dropHighlight keeps its last rectangle when
    // the pointer leaves the grid, so the two indices, not the rectangle, tell whether there is a
    // point to show.
    if (fileDragActive && dropTrackIndex >= 0 && dropQuarter >= 0)
        view.showDropMark (ArrangementView::DropMark { dropHighlight, dropLabel() });
    else
        view.showDropMark (std::nullopt);
}

juce::String FileActions::validMidiFolderPath() const
{
    // An empty string stands for "no valid folder", so callers need not test for a manager first.
    return midiManager != nullptr && midiManager->hasValidMidiFolder() ? midiManager->getMidiFolderPath() : juce::String();
}

bool FileActions::exportArrangement()
{
    // Set before the write, so that after a failure the message in writeArrangementForDrag() can
    // still name the file that was tried.
    exportFile = ArrangementExport::defaultFile();
    return MidiFileWriting::writeAtomically (
        ArrangementExport::build (shown.get().numTracks, shown.get().views(), shown.get().settings.timing), exportFile);
}

juce::File FileActions::writeArrangementForDrag()
{
    // none_of is also true for an empty list, so an arrangement without clips gets the same notice
    // as one whose clips are all empty. Nothing is written in either case.
    const auto& clips = view.clips();
    if (std::none_of (clips.begin(), clips.end(), [] (const auto& c) { return !c->notes().empty(); }))
    {
        messages.notice ("Nothing to Drag", "The arrangement holds no notes, so there is no file to drag.");
        return {};
    }
    if (exportArrangement())
        return exportFile;

    // The file left from an earlier export is not what the user sees: no drag.
    messages.message (juce::MessageBoxIconType::WarningIcon,
                      "Export Failed",
                      "Could not write the arrangement to " + exportFile.getFullPathName() + ", so there is nothing to drag.");
    return {};
}

juce::File FileActions::createClipMidiFile (ClipComponent* clip)
{
    if (clip == nullptr)
        return {};
    // The builder takes one clip view, so the clip is wrapped in a list of one and the first view
    // taken back out. The result is empty when there are no notes to write.
    const auto midi = ClipFiles::buildSingle (view.viewsOf (std::vector<ClipComponent*> { clip }).front(), shown.get().settings.timing);
    if (!midi)
    {
        messages.notice ("Nothing to Drag", "The clip holds no notes, so there is no file to drag.");
        return {};
    }
    return ClipFiles::write (*midi,
                             ClipFiles::singleClipFile (tempFolder(), clip->track(), clip->startQ(), juce::Time::currentTimeMillis()));
}

void FileActions::chooseAndExportClip (ClipComponent* clip)
{
    if (clip == nullptr)
        return;
    auto chooser = std::make_shared<juce::FileChooser> (
        "Export Clip", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
    // The chooser returns at once and answers later, when the clip's component may be gone. The id
    // is kept instead of the pointer and looked up again then; a clip deleted meanwhile gives
    // nullptr, which exportClipTo() turns away.
    const auto id = clip->clipId();
    // The lambda's copy of the chooser keeps it alive while its dialog is open. `this` has no weak
    // pointer of its own, so the window stands in for it: the window must not outlive this object
    // while an answer is pending.
    chooser->launchAsync (chooserFlags,
                          [safe = juce::Component::SafePointer<juce::Component> (&window), this, chooser, id] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  exportClipTo (view.findClip (id), fc.getResult());
                          });
}

bool FileActions::exportClipTo (ClipComponent* clip, juce::File file)
{
    // The lookup by id confirms that the component is the one the view now shows for that clip.
    // The pointer is read to do so, so it must still point to a live component.
    if (clip == nullptr || view.findClip (clip->clipId()) != clip || file == juce::File() || file.isDirectory())
        return false;
    if (!file.hasFileExtension (".mid;.midi"))
        file = file.withFileExtension (".mid");
    const auto midi = ClipFiles::buildSingle (view.viewsOf (std::vector<ClipComponent*> { clip }).front(), shown.get().settings.timing);
    if (!midi)
    {
        messages.notice ("Nothing to Export", "The clip holds no notes.");
        return false;
    }
    if (!MidiFileWriting::writeAtomically (*midi, file))
    {
        messages.message (juce::MessageBoxIconType::WarningIcon, "Export Failed", "Could not write " + file.getFullPathName() + ".");
        return false;
    }
    messages.notice ("Clip Exported", file.getFullPathName());
    return true;
}

juce::File FileActions::createMultiClipMidiFile()
{
    const auto& selectedClips = view.state().selectedClips;
    if (selectedClips.empty())
        return {};
    // Unlike buildSingle(), this always gives a MIDI file object; having no tracks is its sign
    // that the clips held no notes.
    const auto midi = ClipFiles::buildMulti (view.viewsOf (selectedClips), shown.get().settings.timing);
    if (midi.getNumTracks() == 0)
    {
        messages.notice ("Nothing to Drag", "The selected clips hold no notes, so there is no file to drag.");
        return {};
    }
    return ClipFiles::write (midi, ClipFiles::multiClipFile (tempFolder(), juce::Time::currentTimeMillis()));
}

void FileActions::chooseAndSaveMidi()
{
    // Tests for clips, not for notes: clips that are all empty still get as far as the chooser.
    if (view.clips().empty())
    {
        messages.message (
            juce::MessageBoxIconType::WarningIcon, "No Clips", "There are no clips to export. Create some clips with notes first!");
        return;
    }

    auto chooser = std::make_shared<juce::FileChooser> (
        "Save MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<juce::Component> safe (&window);
    chooser->launchAsync (chooserFlags,
                          [safe, this, chooser] (const juce::FileChooser& fc)
                          {
                              // The dialog has asked before a file that exists is replaced.
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  saveMidiTo (fc.getResult(), true);
                          });
}

void FileActions::saveMidiTo (juce::File f, bool overwriteConfirmed)
{
    // An empty File is what a cancelled chooser gives. A missing parent folder or a path that is
    // itself a folder also ends the save, without a message.
    if (f == juce::File() || !f.getParentDirectory().isDirectory() || f.isDirectory())
        return;
    if (f.exists() && !overwriteConfirmed)
        return;

    // The comparison minds letter case, so "Song.MID" is renamed as well as "song.midi" or a name
    // with no extension.
    if (f.getFileExtension() != ".mid")
    {
        const auto renamed = f.withFileExtension (".mid");
        // Picking "take.txt" leads to "take.mid", and if that exists the user is asked about it.
        // The second test matters where file names ignore case: "Song.MID" and "Song.mid" are then
        // the same file, which has already been agreed to.
        if (renamed.exists() && renamed != f)
        {
            // The name the file gets is not the one the dialog asked about.
            if (renamed.isDirectory())
                return;
            juce::Component::SafePointer<juce::Component> safe (&window);
            messages.confirmOverwrite (renamed,
                                       [safe, this, renamed] (bool replace)
                                       {
                                           // Runs this method again with the final name. It
                                           // already ends in ".mid", so the renaming block is
                                           // skipped and the question can't come up twice.
                                           if (safe != nullptr && replace)
                                               saveMidiTo (renamed, true);
                                       });
            return;
        }
        f = renamed;
    }

    if (midiManager->saveClipsToMidiFile (f.getFullPathName(), shown.get().views(), shown.get().settings.timing))
        messages.message (juce::MessageBoxIconType::InfoIcon, "MIDI Saved", "Successfully saved to:\n" + f.getFullPathName());
    else
        messages.message (juce::MessageBoxIconType::WarningIcon, "Save Failed", "Failed to save MIDI file.");
}

void FileActions::chooseAndLoadMidi()
{
    auto chooser = std::make_shared<juce::FileChooser> (
        "Load MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    juce::Component::SafePointer<juce::Component> safe (&window);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe, this, chooser] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr)
                                  loadMidiFrom (fc.getResult());
                          });
}

void FileActions::loadMidiFrom (const juce::File& file)
{
    // The plan settles the outcome first; the song's clips are replaced only for replaceClips. A
    // message is shown whatever the outcome, and after the replacement when there is one.
    const auto load = SongImport::planLoad (shown.get(), file, *midiManager);
    if (load.outcome == SongImport::Load::Outcome::replaceClips)
        replaceArrangement (load.clips, load.tracksNeeded, "Load MIDI", &load.instrumentNames, load.timing);
    if (!load.message.isEmpty())
        messages.message (load.message.isWarning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                          load.message.title,
                          load.message.text);
}

bool FileActions::isInterestedInFileDrag (const juce::StringArray& files) const
{
    // One MIDI file among the names is enough, since filesDropped() passes over files whose plan
    // says skip.
    for (const auto& f : files)
        if (SongImport::isMidiFileName (f))
            return true;
    return false;
}

void FileActions::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragActive = true;
    fileDragMove (files, x, y);
}

void FileActions::fileDragMove (const juce::StringArray&, int x, int y)
{
    const auto gridArea = view.gridArea();
    const auto& state = view.state();
    const int tracks = view.numTracks();
    if (gridArea.contains (x, y) && tracks > 0)
    {
        const int row = laneAt (y - gridArea.getY(), state.trackScroll);
        // A point below the last track counts as the last track, so the whole height of the grid
        // accepts a drop.
        dropTrackIndex = juce::jlimit (0, tracks - 1, row);

        const int q = juce::jlimit (0, view.timelineQuarters() - 1, view.quarterAtPixel (x + state.scrollOffset - gridArea.getX()));
        // Snapping works in ticks, so the quarter is turned into ticks and back. The integer
        // division drops any part of a quarter that the snapped tick has left over.
        dropQuarter = view.snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;

        // One bar of the song's meter wide.
        const auto startTick = (int64_t) dropQuarter * TicksPerQuarter;
        // The width is that of the bar holding the drop quarter, measured from the drop point and
        // not from the bar line. A drop on the third beat of a 4/4 bar is marked up to the third
        // beat of the next.
        const auto& timing = view.timing();
        const int left = view.xOfTick (startTick);
        const int right = view.xOfTick (startTick + timing.barTicks (timing.barAtQuarter (dropQuarter)));
        dropHighlight = { left, gridArea.getY() + TrackHeight * dropTrackIndex + ClipInset - state.trackScroll, right - left, ClipHeight };
    }
    else
    {
        // Minus one in both means no drop point, which hides the mark and makes filesDropped() add
        // nothing.
        dropTrackIndex = -1;
        dropQuarter = -1;
    }
    showDrop();
}

void FileActions::fileDragExit (const juce::StringArray&)
{
    fileDragActive = false;
    dropTrackIndex = -1;
    dropQuarter = -1;
    showDrop();
}

void FileActions::filesDropped (const juce::StringArray& files, int, int)
{
    // Cleared first so that showDrop() takes the mark away whichever way this method ends. The
    // drop position arguments are unused: the point from the last move counts, which is the one
    // the user saw marked.
    fileDragActive = false;
    const auto clearDrop = [this]
    {
        dropTrackIndex = -1;
        dropQuarter = -1;
        showDrop();
    };

    if (dropTrackIndex < 0 || dropQuarter < 0)
    {
        clearDrop();
        return;
    }

    for (const auto& path : files)
    {
        // dropTrackIndex counts from 0 and the plan's tracks from 1, so the first lane is passed
        // as track 1.
        const auto drop = SongImport::planDrop (shown.get(), path, dropTrackIndex + 1, dropQuarter, *midiManager);
        if (drop.outcome == SongImport::Drop::Outcome::skip)
            continue;
        if (drop.outcome == SongImport::Drop::Outcome::refused)
        {
            messages.notice (drop.refusal.title, drop.refusal.text);
            break;
        }

        // Any timing the file brings goes in with the clip in one command. The id is empty when no
        // clip was added.
        const auto id = shown.commands().addClip (drop.clip, "Add clip", drop.timing);
        // The old selection goes even if the add failed. The new clip is found by its id, because
        // the command hands back no component.
        view.state().selectedClips.clear();
        view.state().selectedClip = id ? view.findClip (*id) : nullptr;
        view.repaint();

        if (const auto told = drop.toldAfter (id.has_value()); !told.isEmpty())
            messages.notice (told.title, told.text);
        // The first file that isn't skipped ends the loop, so a drop of several files adds one
        // clip at most.
        break;
    }
    clearDrop();
}

juce::String FileActions::dropLabel() const
{
    if (dropTrackIndex < 0 || dropQuarter < 0)
        return {};
    // The bar in the song's bars, the beat in its meter's beats (6/8 in two).
    const auto& timing = shown.get().settings.timing;
    const auto tick = (int64_t) dropQuarter * TicksPerQuarter;
    const int bar = timing.barAtTick (tick);
    const auto meter = timing.meterOfBar (bar);
    // Counts notes from the start of the bar, then the beats that begin at or before that note. In
    // 6/8, with beats starting at notes 0 and 3, note 4 passes both and the label ends in ".2";
    // note 0 gives ".1".
    const auto note = (int) ((tick - timing.barStartTick (bar)) / meter.beatTicks());
    int beat = 0;
    meter.forEachBeat (
        [&beat, note] (int firstNote)
        {
            if (firstNote <= note)
                ++beat;
        });
    return "Track " + juce::String (dropTrackIndex + 1) + ", Bar " + juce::String (bar + 1) + "." + juce::String (beat);
}

void FileActions::showMidiFolderDialog()
{
    midiFolderDialog = std::make_unique<MidiFolderDialog> (*midiManager);
    // The window shows the dialog but does not own it; midiFolderDialog does, and it deletes any
    // earlier dialog when the new one is assigned.
    window.addAndMakeVisible (*midiFolderDialog);
    midiFolderDialog->setBounds (window.getLocalBounds());
    midiFolderDialog->toFront (true);
    midiFolderDialog->onClose = [this]
    {
        // The dialog has finished with itself; let it go after its handler returns.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<juce::Component> (&window), this]
            {
                if (safe != nullptr)
                    midiFolderDialog.reset();
            });
        // The folder chosen is the song's, kept in the state.
        if (midiManager->hasValidMidiFolder())
            shown.getSong().setMidiFolderPath (midiManager->getMidiFolderPath());
    };
}
} // namespace brevora
