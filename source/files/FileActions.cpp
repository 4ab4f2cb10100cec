#include "files/FileActions.h"
#include "arrangement/ArrangementView.h"
#include "engine/ArrangementState.h"
#include "engine/Counted.h"
#include "engine/Instruments.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/ClipFiles.h"
#include "midifiles/MidiFileWriting.h"

namespace brevora
{
using namespace ArrangementGeometry;

namespace
{
    bool isMidiFileName (const juce::String& path) { return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi"); }

    juce::String meterAndTempoText (const SongTiming& timing)
    {
        return timing.firstMeter().toString() + " at " + SongTiming::tempoText (timing.firstTempo()) + " bpm";
    }

    // The lines a load or a drop that set the song's meter and tempo from a
    // file adds to its message: what the song took (when that changed it),
    // and that the file changes them later, which a song cannot follow.
    juce::StringArray timingLines (const MidiClipReader::FileTiming& file, const SongTiming& before, const SongTiming& after)
    {
        juce::StringArray lines;
        if (after != before)
        {
            const bool meter = file.meter.has_value(), tempo = file.tempo.has_value();
            lines.add ("The song is now in " + meterAndTempoText (after) +
                       (meter && tempo ? ", as the file sets."
                        : meter        ? ": the file sets the meter, not the tempo."
                        : tempo        ? ": the file sets the tempo, not the meter."
                                       : ": the file sets no meter or tempo, so the MIDI standard's."));
        }
        if (file.changesLater())
        {
            const auto what = file.meterChanges && file.tempoChanges ? "meter and tempo" : (file.meterChanges ? "meter" : "tempo");
            lines.add ("The file changes its " + juce::String (what) + " later (first at its bar " + juce::String (file.firstChangeBar()) +
                       "): the song keeps one meter and tempo, the file's first (" + meterAndTempoText (after) + ").");
        }
        return lines;
    }

    juce::File tempFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }
} // namespace

FileActions::FileActions (ShownSong& song, ArrangementView& arrangement, juce::Component& windowToCover, const WindowMessages& windowMessages)
    : shown (song)
    , view (arrangement)
    , window (windowToCover)
    , messages (windowMessages)
    , midiManager (std::make_unique<MidiManager>())
{
    startExternalFileDrag = [this] (const juce::File& file)
    { return juce::DragAndDropContainer::performExternalDragDropOfFiles ({ file.getFullPathName() }, false, &window); };
    writeArrangementDragFile = [this] { return writeArrangementForDrag(); };
    writeClipDragFile = [this] (const std::vector<ClipComponent*>& list)
    { return list.size() < 2 ? createClipMidiFile (list.empty() ? nullptr : list.front()) : createMultiClipMidiFile(); };
}

FileActions::~FileActions() = default;

void FileActions::showSong()
{
    const auto& path = shown.get().midiFolderPath;
    if (midiManager != nullptr && path.isNotEmpty() && juce::File::isAbsolutePath (path))
        midiManager->setMidiFolder (juce::File (path));
}

void FileActions::showReplacedSong()
{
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
    view.endGesture();
    shown.commands().replaceClips (undoName, clipData, tracksNeeded, instrumentNames, timing);
    exportArrangement();
}

void FileActions::dragArrangementOut()
{
    if (!writeArrangementDragFile)
        return;
    const auto file = writeArrangementDragFile();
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
    if (fileDragActive && dropTrackIndex >= 0 && dropQuarter >= 0)
        view.showDropMark (ArrangementView::DropMark { dropHighlight, dropLabel() });
    else
        view.showDropMark (std::nullopt);
}


juce::String FileActions::validMidiFolderPath() const
{
    return midiManager != nullptr && midiManager->hasValidMidiFolder() ? midiManager->getMidiFolderPath() : juce::String();
}

bool FileActions::exportArrangement()
{
    exportFile = ArrangementExport::defaultFile();
    return MidiFileWriting::writeAtomically (ArrangementExport::build (shown.get().numTracks, shown.get().views(), shown.get().settings.timing),
                                             exportFile);
}

juce::File FileActions::writeArrangementForDrag()
{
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
    const auto id = clip->clipId();
    chooser->launchAsync (chooserFlags,
                          [safe = juce::Component::SafePointer<juce::Component> (&window), this, chooser, id] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  exportClipTo (view.findClip (id), fc.getResult());
                          });
}

bool FileActions::exportClipTo (ClipComponent* clip, juce::File file)
{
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
    if (f == juce::File() || !f.getParentDirectory().isDirectory() || f.isDirectory())
        return;
    if (f.exists() && !overwriteConfirmed)
        return;

    if (f.getFileExtension() != ".mid")
    {
        const auto renamed = f.withFileExtension (".mid");
        if (renamed.exists() && renamed != f)
        {
            // The name the file gets is not the one the dialog asked about.
            if (renamed.isDirectory())
                return;
            juce::Component::SafePointer<juce::Component> safe (&window);
            messages.confirmOverwrite (renamed,
                              [safe, this, renamed] (bool replace)
                              {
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
    if (!file.existsAsFile())
        return;

    std::vector<ClipData> list;
    MidiClipReader::Result result;
    std::vector<int> instruments;
    MidiClipReader::ReadDetails details;
    if (!midiManager->loadMidiFile (file, list, &result, &instruments, &details))
    {
        // A file larger than an arrangement keeps is refused as a whole: the
        // next reload of the saved state would otherwise drop part of it.
        auto message = "Failed to load MIDI file: " + file.getFileName();
        if (result == MidiClipReader::Result::tooLarge)
            message << "\nIt holds more clips, notes or controller events than an arrangement keeps ("
                    << MidiManager::limitsWithControlsText() << ").";
        messages.message (juce::MessageBoxIconType::WarningIcon, "Load Failed", message);
        return;
    }

    // The song takes the file's first meter and tempo, in the same step as
    // its clips; a file that sets neither is 4/4 at 120 bpm, as the MIDI
    // standard has it.
    const auto timing = details.timing.songTiming();
    const int endQuarter = timing.maxTimelineQuarters();

    // Every clip that comes in can be seen and reached; what could not be
    // is said in the message.
    const auto fitted = ArrangementFit::fit (list, MaxTracks, endQuarter);
    const auto changes = fitted.describe (MaxTracks, endQuarter, timing).joinIntoString ("\n");
    if (list.empty())
    {
        messages.message (juce::MessageBoxIconType::WarningIcon,
                     "Load Failed",
                     "Failed to load MIDI file: " + file.getFileName() + "\nNothing in it fits the editor:\n" + changes);
        return;
    }

    // Tracks whose file track selects an instrument take it (so that our own
    // files come back as they were written); the others keep theirs.
    juce::StringArray names;
    for (size_t t = 0; t < (size_t) MaxTracks; ++t)
    {
        const int chosen = t < instruments.size() ? instruments[t] : 0;
        names.add (Instruments::nameOf (chosen > 0 ? chosen : shown.get().settings.tracks[t].instrument));
    }
    // Every clip shows in its own lane: the tracks grow to the highest one
    // (a song saved with Save MIDI comes back on the tracks it was saved from).
    int highestTrack = 0;
    for (const auto& c : list)
        highestTrack = std::max (highestTrack, c.track);
    const auto before = shown.get().settings.timing;
    replaceArrangement (list, highestTrack, "Load MIDI", &names, timing);
    auto message = "Successfully loaded: " + file.getFileName();
    if (fitted.changedAnything())
        message << "\n" << changes;
    for (const auto& line : timingLines (details.timing, before, timing))
        message << "\n" << line;
    if (const auto dropped = MidiManager::droppedNotesText (details); dropped.isNotEmpty())
        message << "\n" << dropped;
    messages.message (juce::MessageBoxIconType::InfoIcon, "MIDI Loaded", message);
}

bool FileActions::isInterestedInFileDrag (const juce::StringArray& files) const
{
    for (const auto& f : files)
        if (isMidiFileName (f))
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
        dropTrackIndex = juce::jlimit (0, tracks - 1, row);

        const int q = juce::jlimit (0, view.timelineQuarters() - 1, view.quarterAtPixel (x + state.scrollOffset - gridArea.getX()));
        dropQuarter = view.snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;

        // One bar of the song's meter wide.
        const auto startTick = (int64_t) dropQuarter * TicksPerQuarter;
        const auto& timing = view.timing();
        const int left = view.xOfTick (startTick);
        const int right = view.xOfTick (startTick + timing.barTicks (timing.barAtQuarter (dropQuarter)));
        dropHighlight = { left, gridArea.getY() + TrackHeight * dropTrackIndex + ClipInset - state.trackScroll, right - left, ClipHeight };
    }
    else
    {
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
        if (!isMidiFileName (path) || !juce::File::isAbsolutePath (path) || !juce::File (path).existsAsFile())
            continue;

        std::vector<ClipData> list;
        MidiClipReader::ReadDetails details;
        if (!midiManager->loadMidiFile (juce::File (path), list, nullptr, nullptr, &details) || list.empty())
            continue;

        // Placed by the drop point, the music keeps where it sits in its bar
        // (of the file's meter).
        auto first = ArrangementFit::fromBarOfFirstNote (list.front(), details.timing.songTiming());
        // A song without clips takes the file's meter and tempo (keeping what
        // the file does not set) in the step that adds the clip; a song with
        // clips keeps its own.
        const auto before = shown.get().settings.timing;
        const bool takesFileTiming = shown.get().clips.empty() && dropQuarter < details.timing.songTiming (before).maxTimelineQuarters();
        const auto timing = takesFileTiming ? details.timing.songTiming (before) : before;
        const int endQuarter = timing.maxTimelineQuarters();
        size_t controlsHeld = 0;
        for (const auto& c : shown.get().clips)
            controlsHeld += c->record.controls.size();
        if (!view.hasRoomFor (first.notes.size()) || controlsHeld + first.controls.size() > (size_t) MaxArrangementControls)
        {
            messages.notice ("Drop Refused",
                        "Cannot add this clip: the arrangement would hold more than it keeps (" + MidiManager::limitsWithControlsText() +
                            ").");
            break;
        }
        int len = std::max (1, first.lengthQ);
        // The timeline grows to hold a long file; only its far end cuts it,
        // and the notes that would start past the cut are left out.
        int cutNotes = 0, cutControls = 0;
        if (dropQuarter + len > endQuarter)
        {
            len = endQuarter - dropQuarter;
            cutNotes = ArrangementFit::keepNotesStartingWithin (first, len, &cutControls);
        }

        if (view.clipOverlaps (dropTrackIndex + 1, dropQuarter, len, nullptr))
        {
            messages.notice ("Overlap Detected", "Cannot place MIDI clip here - overlaps with existing clip.");
            break;
        }

        // The controller events come in with the notes, as one step.
        const ClipRecord record { dropTrackIndex + 1, dropQuarter, len, first.notes, false, first.controls };
        const auto id = shown.commands().addClip (record, "Add clip", timing);
        auto* clip = id ? view.findClip (*id) : nullptr;
        view.state().selectedClips.clear();
        view.state().selectedClip = clip;
        view.repaint();

        juce::StringArray left;
        if (cutNotes > 0)
            left.add ("The clip ends at bar " + juce::String (MaxTimelineBars) + ": " + counted (cutNotes, "note", "notes") +
                      " after it left out.");
        if (cutControls > 0)
            left.add ("The clip ends at bar " + juce::String (MaxTimelineBars) + ": " +
                      counted (cutControls, "controller event", "controller events") + " after it left out.");
        if (const auto dropped = MidiManager::droppedNotesText (details); dropped.isNotEmpty())
            left.add (dropped);
        const auto timingNotes = id && takesFileTiming ? timingLines (details.timing, before, timing) : juce::StringArray();
        if (!left.isEmpty())
            messages.notice ("Dropped In Part", (left.joinIntoString ("\n") + "\n" + timingNotes.joinIntoString ("\n")).trimEnd());
        else if (!timingNotes.isEmpty())
            messages.notice ("MIDI File Dropped", timingNotes.joinIntoString ("\n"));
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
