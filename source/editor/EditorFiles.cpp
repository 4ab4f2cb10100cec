/*
 * Moves MIDI between the arrangement and files: it writes the song, one clip or the selection for
 * saving or dragging out, and reads files picked in a dialog or dropped on the grid. Output is
 * built from the shown song and its timing. For input, SongImport first returns a plan, which the
 * methods here apply before telling the user the outcome. File dialogs run asynchronously, so
 * their callbacks hold a SafePointer and do nothing once the editor is gone. During a drag,
 * fileDragMove stores the target that the painting and filesDropped then use.
 */
#include "editor/BrevoraVSTEditor.h"
#include "look/Palette.h"
#include "midifiles/SongImport.h"

#include "engine/ArrangementState.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/ClipFiles.h"
#include "midifiles/MidiFileWriting.h"

namespace brevora
{
using namespace EditorGeometry;

namespace
{
    // Judges by the name alone, ignoring case: "TAKE.MID" passes without the file being opened.
    // Whether it can be imported is settled later by planDrop.
    bool isMidiFileName (const juce::String& path) { return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi"); }

    juce::File tempFolder() { return juce::File::getSpecialLocation (juce::File::tempDirectory); }
} // namespace

//==============================================================================
// State

juce::String BrevoraVSTEditor::validMidiFolderPath() const
{
    // A missing manager and an invalid folder give the same empty result, so a caller cannot tell
    // them apart.
    return midiManager != nullptr && midiManager->hasValidMidiFolder() ? midiManager->getMidiFolderPath() : juce::String();
}

void BrevoraVSTEditor::showForeignStateNotice()
{
    if (scorePanel != nullptr && processorRef.holdsForeignState())
        scorePanel->appendLog ("NOTE: The state the host handed in is not a Brevora Generator arrangement (another plug-in's, or "
                               "damaged). It is handed back unchanged until you edit.");
}

void BrevoraVSTEditor::setHostSync (bool shouldFollowHost)
{
    // A setting kept in the state: the host saves it with the project.
    getSong().setHostSync (shouldFollowHost);
    // The button is set from the shown song, not from the argument, so it displays what the state
    // holds after the edit. Without dontSendNotification the change could be reported as if the
    // user had clicked.
    syncButton.setToggleState (shown->hostSync, juce::dontSendNotification);
}

//==============================================================================
// Writing files

bool BrevoraVSTEditor::exportArrangement()
{
    // Stored before the write, so that exportFile names the intended path even on failure;
    // writeArrangementForDrag puts it in its error message. A path in exportFile is therefore no
    // proof that the write succeeded: check the returned bool.
    exportFile = ArrangementExport::defaultFile();
    return MidiFileWriting::writeAtomically (ArrangementExport::build (shown->numTracks, shown->views(), shown->settings.timing),
                                             exportFile);
}

juce::File BrevoraVSTEditor::writeArrangementForDrag()
{
    // Clips without notes do not count: three empty clips are treated like an arrangement with no
    // clips at all. The empty File returned here tells the caller that there is nothing to drag.
    if (std::none_of (clips.begin(), clips.end(), [] (const auto& c) { return !c->notes().empty(); }))
    {
        showNotice ("Nothing to Drag", "The arrangement holds no notes, so there is no file to drag.");
        return {};
    }
    if (exportArrangement())
        return exportFile;

    // The file left from an earlier export is not what the user sees: no drag.
    showMessage (juce::MessageBoxIconType::WarningIcon,
                 "Export Failed",
                 "Could not write the arrangement to " + exportFile.getFullPathName() + ", so there is nothing to drag.");
    return {};
}

juce::File BrevoraVSTEditor::createClipMidiFile (ScoreComponent* clip)
{
    if (clip == nullptr)
        return {};
    // viewsOf takes a list, so the one clip is wrapped in a list and its view taken out again with
    // front(). The result is empty when the clip has no notes, which is tested before it is
    // dereferenced.
    const auto midi = ClipFiles::buildSingle (viewsOf (std::vector<ScoreComponent*> { clip }).front(), shown->settings.timing);
    if (!midi)
    {
        showNotice ("Nothing to Drag", "The clip holds no notes, so there is no file to drag.");
        return {};
    }
    return ClipFiles::write (*midi,
                             ClipFiles::singleClipFile (tempFolder(), clip->track(), clip->startQ(), juce::Time::currentTimeMillis()));
}

void BrevoraVSTEditor::chooseAndExportClip (ScoreComponent* clip)
{
    if (clip == nullptr)
        return;
    // launchAsync returns at once, so a chooser held only by this function would be destroyed
    // while its dialog is open. The callback captures the shared pointer to keep it alive until
    // the dialog is done.
    auto chooser = std::make_shared<juce::FileChooser> (
        "Export Clip", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
    // The id is captured instead of the pointer because the clip may be deleted while the dialog
    // is open. findClip then gives null, and exportClipTo returns false without writing.
    const auto id = clip->clipId();
    chooser->launchAsync (chooserFlags,
                          [safe = juce::Component::SafePointer<BrevoraVSTEditor> (this), chooser, id] (const juce::FileChooser& fc)
                          {
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->exportClipTo (safe->findClip (id), fc.getResult());
                          });
}

bool BrevoraVSTEditor::exportClipTo (ScoreComponent* clip, juce::File file)
{
    // The clip must be the very component the editor holds under that id, and the target a named
    // file, not a folder. These cases return false without a message; the later failures tell the
    // user.
    if (clip == nullptr || findClip (clip->clipId()) != clip || file == juce::File() || file.isDirectory())
        return false;
    if (!file.hasFileExtension (".mid;.midi"))
        file = file.withFileExtension (".mid");
    // Built when the target is known, not when the dialog opened, so edits made to the clip in
    // between are in the file.
    const auto midi = ClipFiles::buildSingle (viewsOf (std::vector<ScoreComponent*> { clip }).front(), shown->settings.timing);
    if (!midi)
    {
        showNotice ("Nothing to Export", "The clip holds no notes.");
        return false;
    }
    if (!MidiFileWriting::writeAtomically (*midi, file))
    {
        showMessage (juce::MessageBoxIconType::WarningIcon, "Export Failed", "Could not write " + file.getFullPathName() + ".");
        return false;
    }
    showNotice ("Clip Exported", file.getFullPathName());
    return true;
}

juce::File BrevoraVSTEditor::createMultiClipMidiFile()
{
    // Looks at selectedClips alone: a clip held just in selectedClip, as after a plain click,
    // yields no file here.
    if (selectedClips.empty())
        return {};
    const auto midi = ClipFiles::buildMulti (viewsOf (selectedClips), shown->settings.timing);
    // Unlike buildSingle, buildMulti returns a MidiFile directly, so a selection without notes
    // shows up as a file with zero tracks.
    if (midi.getNumTracks() == 0)
    {
        showNotice ("Nothing to Drag", "The selected clips hold no notes, so there is no file to drag.");
        return {};
    }
    return ClipFiles::write (midi, ClipFiles::multiClipFile (tempFolder(), juce::Time::currentTimeMillis()));
}

void BrevoraVSTEditor::chooseAndSaveMidi()
{
    if (clips.empty())
    {
        showMessage (
            juce::MessageBoxIconType::WarningIcon, "No Clips", "There are no clips to export. Create some clips with notes first!");
        return;
    }

    auto chooser = std::make_shared<juce::FileChooser> (
        "Save MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    const auto chooserFlags = juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                              juce::FileBrowserComponent::warnAboutOverwriting;
    juce::Component::SafePointer<BrevoraVSTEditor> safe (this);
    chooser->launchAsync (chooserFlags,
                          [safe, chooser] (const juce::FileChooser& fc)
                          {
                              // The dialog has asked before a file that exists is replaced.
                              if (safe != nullptr && fc.getResult() != juce::File())
                                  safe->saveMidiTo (fc.getResult(), true);
                          });
}

void BrevoraVSTEditor::saveMidiTo (juce::File f, bool overwriteConfirmed)
{
    // The folder must already exist, as none is created here. An empty File, which is what a
    // cancelled dialog gives, is turned away as well.
    if (f == juce::File() || !f.getParentDirectory().isDirectory() || f.isDirectory())
        return;
    // Without confirmation an existing file is left untouched and the call ends silently. Pass
    // true only when the user has agreed to replace this exact path.
    if (f.exists() && !overwriteConfirmed)
        return;

    // The comparison is case-sensitive and accepts just ".mid": "take.midi" and "take.MID" both go
    // on to be renamed "take.mid".
    if (f.getFileExtension() != ".mid")
    {
        const auto renamed = f.withFileExtension (".mid");
        // Asks again only if the new name belongs to a different file. Where file names ignore
        // case, "take.MID" and "take.mid" compare equal, so the dialog's answer still covers it.
        if (renamed.exists() && renamed != f)
        {
            // The name the file gets is not the one the dialog asked about.
            if (renamed.isDirectory())
                return;
            juce::Component::SafePointer<BrevoraVSTEditor> safe (this);
            // The answer arrives after this call has returned. On a yes, saveMidiTo runs again
            // with the ".mid" name, so it skips the renaming and goes straight to the write.
            confirmOverwrite (renamed,
                              [safe, renamed] (bool replace)
                              {
                                  if (safe != nullptr && replace)
                                      safe->saveMidiTo (renamed, true);
                              });
            return;
        }
        f = renamed;
    }

    if (midiManager->saveClipsToMidiFile (f.getFullPathName(), shown->views(), shown->settings.timing))
        showMessage (juce::MessageBoxIconType::InfoIcon, "MIDI Saved", "Successfully saved to:\n" + f.getFullPathName());
    else
        showMessage (juce::MessageBoxIconType::WarningIcon, "Save Failed", "Failed to save MIDI file.");
}

//==============================================================================
// Reading files

void BrevoraVSTEditor::chooseAndLoadMidi()
{
    auto chooser = std::make_shared<juce::FileChooser> (
        "Load MIDI File", juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.mid", true);
    juce::Component::SafePointer<BrevoraVSTEditor> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe, chooser] (const juce::FileChooser& fc)
                          {
                              // A cancelled dialog is not filtered out here: loadMidiFrom then
                              // gets an empty File and leaves the decision to planLoad.
                              if (safe != nullptr)
                                  safe->loadMidiFrom (fc.getResult());
                          });
}

void BrevoraVSTEditor::loadMidiFrom (const juce::File& file)
{
    // Planning comes first and the arrangement is replaced only on the replaceClips outcome, so
    // with another outcome the current clips stay. The instrument names are passed as a pointer
    // into load, which lives until this method returns.
    const auto load = SongImport::planLoad (*shown, file, *midiManager);
    if (load.outcome == SongImport::Load::Outcome::replaceClips)
        replaceArrangement (load.clips, load.tracksNeeded, "Load MIDI", &load.instrumentNames, load.timing);
    // Tested apart from the outcome, so a successful load can carry a message too; it appears
    // after the clips have been replaced.
    if (!load.message.isEmpty())
        showMessage (load.message.isWarning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon,
                     load.message.title,
                     load.message.text);
}

//==============================================================================
// Files dropped on the grid

bool BrevoraVSTEditor::hasRoomFor (size_t notesOfNewClips, size_t newClips) const
{
    // The limits are kept in ArrangementRules and checked against the shown song. DrawGesture asks
    // with 0 notes before it adds its empty clip.
    return ArrangementRules::hasRoomFor (*shown, notesOfNewClips, newClips);
}

bool BrevoraVSTEditor::isInterestedInFileDrag (const juce::StringArray& files)
{
    if (isPianoRollOpen())
        return false; // the grid under it cannot be reached
    // One MIDI name is enough to accept a mixed selection; filesDropped passes over the files that
    // planDrop skips.
    for (const auto& f : files)
        if (isMidiFileName (f))
            return true;
    return false;
}

void BrevoraVSTEditor::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    fileDragActive = true;
    fileDragMove (files, x, y);
}

void BrevoraVSTEditor::fileDragMove (const juce::StringArray&, int x, int y)
{
    // Without tracks there is no lane to drop on, so the target is cleared even when the pointer
    // is over the grid.
    if (gridArea.contains (x, y) && !tracks.empty())
    {
        const int row = laneAt (y - gridArea.getY(), trackScroll);
        dropTrackIndex = juce::jlimit (0, (int) tracks.size() - 1, row);

        const int q = juce::jlimit (0, timelineQuarters() - 1, quarterAtPixel (x + scrollOffset - gridArea.getX()));
        // Snapping works in ticks, but the target is kept in whole quarters: the division drops
        // any remaining part of a quarter.
        dropQuarter = snapTicksToGrid (q * TicksPerQuarter) / TicksPerQuarter;

        // One bar of the song's meter wide.
        const auto startTick = (int64_t) dropQuarter * TicksPerQuarter;
        // Both edges go through xOfTick, the scale used for the timeline, so the width follows
        // zoom and meter. A bar of 3/4 is drawn narrower than one of 4/4.
        const int left = xOfTick (startTick);
        const int right = xOfTick (startTick + timing().barTicks (timing().barAtQuarter (dropQuarter)));
        // The 6 and 38 match ClipInset and ClipHeight, so the highlight covers the height a clip
        // would take in its 50-pixel lane. For track index 2 with no vertical scroll, y is 130 +
        // 100 + 6 = 236.
        dropHighlight = { left, gridArea.getY() + TrackHeight * dropTrackIndex + 6 - trackScroll, right - left, 38 };
    }
    else
    {
        // -1 means no target. Track and quarter are set and cleared together, and the readers test
        // both before using them.
        dropTrackIndex = -1;
        dropQuarter = -1;
    }
    repaint();
}

void BrevoraVSTEditor::fileDragExit (const juce::StringArray&)
{
    fileDragActive = false;
    dropTrackIndex = -1;
    dropQuarter = -1;
    repaint();
}

void BrevoraVSTEditor::filesDropped (const juce::StringArray& files, int, int)
{
    // The position passed to this method is ignored: the clip goes where the last fileDragMove
    // placed the highlight. Both ways out run clearDrop, so no highlight is left behind.
    fileDragActive = false;
    const auto clearDrop = [this]
    {
        dropTrackIndex = -1;
        dropQuarter = -1;
        repaint();
    };

    if (dropTrackIndex < 0 || dropQuarter < 0)
    {
        clearDrop();
        return;
    }

    for (const auto& path : files)
    {
        // The stored index counts from 0 while tracks count from 1, hence the + 1.
        const auto drop = SongImport::planDrop (*shown, path, dropTrackIndex + 1, dropQuarter, *midiManager);
        // Only a skipped file lets the loop go on; a refusal or an attempted add ends it. So if
        // the first of three files is skipped and the second is added, the third is not looked at.
        if (drop.outcome == SongImport::Drop::Outcome::skip)
            continue;
        if (drop.outcome == SongImport::Drop::Outcome::refused)
        {
            showNotice (drop.refusal.title, drop.refusal.text);
            break;
        }

        const auto id = commands().addClip (drop.clip, "Add clip", drop.timing);
        // The component is looked up after the command has run, by the id it returned. If the
        // command added nothing, there is no id and the selection becomes empty.
        auto* clip = id ? findClip (*id) : nullptr;
        // An old multi-selection has to go, because deleteSelectedClip prefers selectedClips when
        // it holds two or more and would remove those instead of the new clip.
        selectedClips.clear();
        selectedClip = clip;
        resized();

        // The text depends on whether the clip really went in, so it can be asked for only after
        // addClip.
        if (const auto told = drop.toldAfter (id.has_value()); !told.isEmpty())
            showNotice (told.title, told.text);
        break;
    }
    clearDrop();
}

void BrevoraVSTEditor::paintDropFeedback (juce::Graphics& g)
{
    if (!fileDragActive || dropTrackIndex < 0 || dropQuarter < 0)
        return;

    const auto lightBlue = Palette::dropHighlight;
    g.setColour (lightBlue.withAlpha (0.3f));
    g.fillRect (dropHighlight);
    g.setColour (lightBlue);
    g.drawRect (dropHighlight, 2);
    g.setColour (Palette::text);
    g.drawText (dropLabel(), dropHighlight.withHeight (20), juce::Justification::centred, true);
}

juce::String BrevoraVSTEditor::dropLabel() const
{
    if (dropTrackIndex < 0 || dropQuarter < 0)
        return {};
    // The bar in the song's bars, the beat in its meter's beats (6/8 in two).
    const auto& timing = shown->settings.timing;
    const auto tick = (int64_t) dropQuarter * TicksPerQuarter;
    const int bar = timing.barAtTick (tick);
    const auto meter = timing.meterOfBar (bar);
    // Counts the meter's note values from the start of the bar, from 0, rounding down.
    const auto note = (int) ((tick - timing.barStartTick (bar)) / meter.beatTicks());
    int beat = 0;
    // Counts the beats that start at or before that note. In 6/8 counted in two, note 4 lies past
    // the beats starting at 0 and 3, so beat becomes 2.
    meter.forEachBeat (
        [&beat, note] (int firstNote)
        {
            if (firstNote <= note)
                ++beat;
        });
    // Track and bar are stored from 0 and shown from 1; beat already counts from 1. The first
    // quarter of the first track reads "Track 1, Bar 1.1".
    return "Track " + juce::String (dropTrackIndex + 1) + ", Bar " + juce::String (bar + 1) + "." + juce::String (beat);
}

//==============================================================================
// The MIDI folder

void BrevoraVSTEditor::showMidiFolderDialog()
{
    // The editor owns the dialog, so opening it again replaces one still there. Its size is set
    // once here and kept up to date by resized().
    midiFolderDialog = std::make_unique<MidiFolderDialog> (*midiManager);
    addAndMakeVisible (*midiFolderDialog);
    midiFolderDialog->setBounds (0, 0, getWidth(), getHeight());
    midiFolderDialog->toFront (true);
    // Capturing this directly relies on the editor owning the dialog. The song's folder path is
    // updated only if the manager has a valid folder on closing; otherwise the stored path stays.
    midiFolderDialog->onClose = [this]
    {
        // The dialog has finished with itself; let it go after its handler returns.
        juce::MessageManager::callAsync (
            [safe = juce::Component::SafePointer<BrevoraVSTEditor> (this)]
            {
                if (safe != nullptr)
                    safe->midiFolderDialog.reset();
            });
        // The folder chosen is the song's, kept in the state.
        if (midiManager->hasValidMidiFolder())
            getSong().setMidiFolderPath (midiManager->getMidiFolderPath());
    };
}

void BrevoraVSTEditor::FolderMenuOpener::mouseDown (const juce::MouseEvent& e)
{
    if (!e.mods.isPopupMenu())
        return;
    juce::PopupMenu menu;
    // The menu is asynchronous and may outlive the editor, so its action checks a SafePointer
    // first.
    menu.addItem ("Set MIDI Folder...",
                  [safe = juce::Component::SafePointer<BrevoraVSTEditor> (&editor)]
                  {
                      if (safe != nullptr)
                          safe->showMidiFolderDialog();
                  });
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (e.eventComponent));
}
} // namespace brevora
