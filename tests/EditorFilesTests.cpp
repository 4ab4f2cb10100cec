#include "EditorTestSupport.h"
#include "MidiTestSupport.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/MidiFileWriting.h"

#include <gtest/gtest.h>

#include <csignal>
#include <set>
#include <sys/resource.h>

using namespace brevora;
using namespace brevora::test;
using Clip = EditorHarness::Clip;

namespace
{
struct Message
{
    juce::MessageBoxIconType icon;
    juce::String title, text;
};

// An editor whose message boxes and questions are recorded instead of shown.
struct FilesHarness : EditorHarness
{
    std::vector<Message> messages;
    std::vector<juce::File> questions;
    std::vector<juce::File> dragged; // files handed to a desktop drag
    bool answer = true;
    juce::TemporaryFile dir;

    FilesHarness()
    {
        dir.getFile().createDirectory();
        messagesOf (*editor).showMessage = [this] (auto icon, const auto& title, const auto& text) {
            messages.push_back ({ icon, title, text });
        };
        // Told in the window's notice bar: no icon.
        messagesOf (*editor).showNotice = [this] (const auto& title, const auto& text) {
            messages.push_back ({ juce::MessageBoxIconType::NoIcon, title, text });
        };
        messagesOf (*editor).confirmOverwrite = [this] (const juce::File& f, std::function<void (bool)> reply)
        {
            questions.push_back (f);
            reply (answer);
        };
        filesOf (*editor).startExternalFileDrag = [this] (const juce::File& f)
        {
            dragged.push_back (f);
            return true;
        };
    }
    ~FilesHarness() { dir.getFile().deleteRecursively(); }

    juce::File file (const juce::String& name) const { return dir.getFile().getChildFile (name); }

    // A small MIDI file with one note per track, one track per entry of `spans` (in quarters).
    juce::File midiFile (const juce::String& name, std::initializer_list<int> spans) const
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        for (int q : spans)
        {
            juce::MidiMessageSequence seq;
            if (q > 0)
            {
                seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 960.0);
                seq.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0 + q * 960);
            }
            midi.addTrack (seq);
        }
        const auto f = file (name);
        EXPECT_TRUE (MidiFileWriting::writeAtomically (midi, f));
        return f;
    }
};

int noteOnsIn (const juce::File& f)
{
    juce::FileInputStream in (f);
    juce::MidiFile midi;
    if (!midi.readFrom (in))
        return -1;
    int count = 0;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        for (const auto* ev : *midi.getTrack (t))
            count += ev->message.isNoteOn() ? 1 : 0;
    return count;
}

// Makes writes beyond a size fail, the way a full disk does, for one scope.
struct FileSizeLimit
{
    rlimit old {};
    explicit FileSizeLimit (rlim_t bytes)
    {
        std::signal (SIGXFSZ, SIG_IGN);
        getrlimit (RLIMIT_FSIZE, &old);
        rlimit lim = old;
        lim.rlim_cur = bytes;
        setrlimit (RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit() { setrlimit (RLIMIT_FSIZE, &old); }
};
} // namespace

TEST (EditorFiles, SaveMidi)
{
    FilesHarness h;
    auto& e = *h.editor;

    // No clips: the warning, nothing else.
    filesOf (e).chooseAndSaveMidi();
    ASSERT_EQ (h.messages.size(), 1u);
    EXPECT_EQ (h.messages[0].title, "No Clips");
    EXPECT_EQ (h.messages[0].text, "There are no clips to export. Create some clips with notes first!");
    EXPECT_EQ (h.messages[0].icon, juce::MessageBoxIconType::WarningIcon);

    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    arrangementOf (e).addClip (3, 8, 4, { { 60, 0, 960, 100 } });

    // A name without extension gets ".mid".
    filesOf (e).saveMidiTo (h.file ("song"), false);
    const auto song = h.file ("song.mid");
    ASSERT_TRUE (song.existsAsFile());
    EXPECT_EQ (h.messages.back().title, "MIDI Saved");
    EXPECT_EQ (h.messages.back().text, "Successfully saved to:\n" + song.getFullPathName());
    const auto firstBytes = bytesOf (song);

    // An existing file the dialog did not confirm: nothing at all.
    const auto count = h.messages.size();
    filesOf (e).saveMidiTo (song, false);
    EXPECT_EQ (h.messages.size(), count);

    // Confirmed in the dialog: replaced as a whole, never appended to.
    arrangementOf (e).removeClip (parts (e).clips[1].get());
    filesOf (e).saveMidiTo (song, true);
    EXPECT_LT (bytesOf (song).size(), firstBytes.size());
    EXPECT_EQ (h.messages.back().title, "MIDI Saved");

    // ".mid" put in place of another extension names an existing file: asked.
    const auto other = h.file ("other.mid");
    other.replaceWithText ("keep me");
    h.answer = false;
    filesOf (e).saveMidiTo (h.file ("other.txt"), false);
    EXPECT_EQ (h.questions, std::vector<juce::File> { other });
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    h.answer = true;
    filesOf (e).saveMidiTo (h.file ("other.midi.txt"), false);
    filesOf (e).saveMidiTo (h.file ("other.txt"), false);
    EXPECT_EQ (bytesOf (other), bytesOf (song));

    // Clips without notes: "Save Failed", nothing written.
    arrangementOf (e).clearClips();
    arrangementOf (e).addClip (1, 0, 4);
    filesOf (e).saveMidiTo (h.file ("empty.mid"), false);
    EXPECT_EQ (h.messages.back().title, "Save Failed");
    EXPECT_EQ (h.messages.back().text, "Failed to save MIDI file.");
    EXPECT_FALSE (h.file ("empty.mid").exists());
}

TEST (EditorFiles, FailedWriteLeavesThePreviousFile)
{
    FilesHarness h;
    auto& e = *h.editor;
    std::vector<MidiNote> notes;
    for (int i = 0; i < 2000; ++i)
        notes.push_back ({ 40 + i % 40, i * 10, 5, 100 });
    arrangementOf (e).addClip (1, 0, 4, notes);

    const auto target = h.file ("previous.mid");
    target.replaceWithText ("previous content");
    {
        FileSizeLimit limit (4096);
        filesOf (e).saveMidiTo (target, true);
    }
    EXPECT_EQ (h.messages.back().title, "Save Failed");
    EXPECT_EQ (target.loadFileAsString(), "previous content");
    EXPECT_EQ (h.dir.getFile().getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary left behind
}

TEST (EditorFiles, LoadMidiReplacesTheArrangementAsOneStep)
{
    FilesHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 4);
    arrangementOf (e).selectAllClips();

    filesOf (e).loadMidiFrom (h.midiFile ("two tracks.mid", { 2, 0, 5 }));
    EXPECT_EQ (h.messages.back().title, "MIDI Loaded");
    EXPECT_EQ (h.messages.back().text, "Successfully loaded: two tracks.mid");
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 1, 2 }, { 3, 1, 5 } }));
    EXPECT_EQ (parts (e).clips[0]->notes(), (std::vector<MidiNote> { { 60, 0, 1920, 100 } }));
    EXPECT_EQ (parts (e).selectedClip, nullptr);
    EXPECT_TRUE (parts (e).selectedClips.empty());
    EXPECT_EQ (parts (e).tracks.size(), 4u);
    EXPECT_EQ (h.published().size(), 2u);

    // Saved at once: the stored tree and the export hold the loaded clips.
    const auto saved = storedArrangement (h.processor);
    ASSERT_TRUE (saved.has_value());
    EXPECT_EQ (saved->clips.size(), 2u);
    EXPECT_TRUE (parts (e).exportFile.existsAsFile());

    // One undo gives the arrangement back; redo the load again.
    arrangementOf (e).undo();
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 0, 4 } }));
    EXPECT_EQ (h.published().size(), 1u);
    arrangementOf (e).redo();
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 1, 2 }, { 3, 1, 5 } }));

    // A file that is not MIDI: the warning with its name, nothing changes.
    const auto text = h.file ("notes.mid");
    text.replaceWithText ("not a MIDI file");
    filesOf (e).loadMidiFrom (text);
    EXPECT_EQ (h.messages.back().title, "Load Failed");
    EXPECT_EQ (h.messages.back().text, "Failed to load MIDI file: notes.mid");
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 1, 2 }, { 3, 1, 5 } }));

    // A cancelled dialog: nothing.
    const auto count = h.messages.size();
    filesOf (e).loadMidiFrom (juce::File());
    EXPECT_EQ (h.messages.size(), count);
}

TEST (EditorFiles, DropFeedbackAndDrop)
{
    FilesHarness h;
    auto& e = *h.editor;
    const auto g = parts (e).gridArea;
    const juce::StringArray files { h.midiFile ("clip.mid", { 0, 8 }).getFullPathName() };

    EXPECT_TRUE (e.isInterestedInFileDrag ({ "/a/b.txt", "/a/c.MIDI" }));
    EXPECT_FALSE (e.isInterestedInFileDrag ({ "/a/b.txt", "/a/mid" }));

    // Hover over lane 1 at quarter 9: snapped to the 1/16 grid, one bar wide.
    e.fileDragEnter (files, h.xOf (9, 3), h.yOfLane (1));
    EXPECT_TRUE (parts (e).fileDragActive);
    EXPECT_EQ (parts (e).dropTrackIndex, 1);
    EXPECT_EQ (parts (e).dropQuarter, 9);
    const int left = g.getX() + g.getWidth() * 9 / 128;
    EXPECT_EQ (parts (e).dropHighlight, juce::Rectangle<int> (left, g.getY() + 56, g.getX() + g.getWidth() * 13 / 128 - left, 38));

    // Painted light blue with its label.
    juce::Image image (juce::Image::RGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics gr (image);
        e.paintEntireComponent (gr, false);
    }
    const auto inside = image.getPixelAt (parts (e).dropHighlight.getX() + 4, parts (e).dropHighlight.getBottom() - 4);
    EXPECT_GT (inside.getBlue(), inside.getRed());

    // The bottom of the grid: the last lane. Outside: nothing.
    e.fileDragMove (files, h.xOf (2), g.getBottom() - 1);
    EXPECT_EQ (parts (e).dropTrackIndex, 3);
    e.fileDragMove (files, 5, 5);
    EXPECT_EQ (parts (e).dropTrackIndex, -1);
    EXPECT_EQ (parts (e).dropQuarter, -1);

    // The drop: the first track with notes, at the hovered place, selected;
    // its note keeps its place in the bar (the second quarter).
    e.fileDragMove (files, h.xOf (9, 3), h.yOfLane (1));
    e.filesDropped (files, 0, 0);
    EXPECT_FALSE (parts (e).fileDragActive);
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 2, 9, 9 } }));
    EXPECT_EQ (parts (e).clips[0]->notes(), (std::vector<MidiNote> { { 60, 960, 7680, 100 } }));
    EXPECT_EQ (parts (e).selectedClip, parts (e).clips[0].get());
    EXPECT_EQ (h.published().size(), 1u);
    EXPECT_TRUE (h.messages.empty());

    // Overlapping: the warning, nothing added. Undo takes the drop back.
    e.fileDragEnter (files, h.xOf (12), h.yOfLane (1));
    e.filesDropped (files, 0, 0);
    ASSERT_EQ (h.messages.size(), 1u);
    EXPECT_EQ (h.messages[0].title, "Overlap Detected");
    EXPECT_EQ (h.messages[0].text, "Cannot place MIDI clip here - overlaps with existing clip.");
    EXPECT_EQ (h.arrangement().size(), 1u);
    arrangementOf (e).undo();
    EXPECT_TRUE (h.arrangement().empty());

    // Unusable files: nothing and no message.
    const auto fake = h.file ("fake.mid");
    fake.replaceWithText ("text");
    const juce::StringArray unusable { fake.getFullPathName(), h.midiFile ("empty.mid", { 0, 0 }).getFullPathName() };
    e.fileDragEnter (unusable, h.xOf (2), h.yOfLane (0));
    e.filesDropped (unusable, 0, 0);
    EXPECT_TRUE (h.arrangement().empty());
    EXPECT_EQ (h.messages.size(), 1u);

    // Near the end of the timeline the clip keeps its length and the timeline
    // grows past it; beyond quarter 131 the drop lands on 131.
    for (int i = 0; i < 40; ++i)
        arrangementOf (e).zoomIn();
    parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
    ASSERT_GT (parts (e).scrollOffset, 0);
    const juce::StringArray longClip { h.midiFile ("long.mid", { 8 }).getFullPathName() };
    e.fileDragEnter (longClip, g.getRight() - 2, h.yOfLane (0));
    EXPECT_EQ (parts (e).dropQuarter, 131);
    e.fileDragMove (longClip, h.xOf (130, 2), h.yOfLane (0));
    ASSERT_EQ (parts (e).dropQuarter, 130);
    e.filesDropped (longClip, 0, 0);
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 130, 9 } }));
    EXPECT_EQ (arrangementOf (e).timelineBars(), 43);
}

TEST (EditorFiles, DragOutFiles)
{
    FilesHarness h;
    auto& e = *h.editor;
    auto& dragged = h.dragged;

    // DRAG MIDI writes the export afresh and drags it.
    arrangementOf (e).addClip (2, 8, 4, { { 60, 480, 240, 100 } });
    h.press (parts (e).dragMidiButton.getBounds().getCentre());
    ASSERT_EQ (dragged.size(), 1u);
    EXPECT_EQ (dragged[0], parts (e).exportFile);
    EXPECT_EQ (noteOnsIn (parts (e).exportFile), 1);

    // A clip dragged out of the grid: "VST_Clip_<track>_<start>_<time>.mid" in the temporary folder.
    h.gesture ({ h.xOf (9), h.yOfLane (1) }, { { h.xOf (9), 20 } });
    ASSERT_EQ (dragged.size(), 2u);
    EXPECT_EQ (dragged[1].getParentDirectory(), juce::File::getSpecialLocation (juce::File::tempDirectory));
    EXPECT_TRUE (dragged[1].getFileName().matchesWildcard ("VST_Clip_2_8_*.mid", false));
    EXPECT_EQ (dragged[1].getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).length(), 13);

    // Two selected clips: "VST_MultiClip_<time>.mid" with a track per clip with notes.
    arrangementOf (e).addClip (3, 0, 4, { { 64, 0, 960, 100 } });
    arrangementOf (e).addClip (4, 20, 4);
    arrangementOf (e).selectAllClips();
    h.gesture ({ h.xOf (9), h.yOfLane (1) }, { { h.xOf (9), 20 } });
    ASSERT_EQ (dragged.size(), 3u);
    EXPECT_TRUE (dragged[2].getFileName().startsWith ("VST_MultiClip_"));
    juce::FileInputStream in (dragged[2]);
    juce::MidiFile midi;
    ASSERT_TRUE (midi.readFrom (in));
    EXPECT_EQ (midi.getNumTracks(), 2);

    // A clip without notes writes nothing and starts no drag.
    arrangementOf (e).clearClipSelection();
    EXPECT_EQ (filesOf (e).createClipMidiFile (parts (e).clips[2].get()), juce::File());
    for (const auto& f : dragged)
        f.deleteFile();
}

TEST (EditorFiles, MidiFolderDialog)
{
    FilesHarness h;
    auto& e = *h.editor;
    filesOf (e).showMidiFolderDialog();
    auto* dialog = parts (e).midiFolderDialog;
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getBounds(), e.getLocalBounds());
    EXPECT_EQ (dialog->getParentComponent(), &e);
    EXPECT_EQ (dialog->pathEditor.getText(), parts (e).midiManager->getMidiFolderPath());
    // Layout for 1100 x 600: inner box (120, 120, 860, 360).
    EXPECT_EQ (dialog->pathEditor.getBounds(), juce::Rectangle<int> (230, 170, 640, 30));
    EXPECT_EQ (dialog->okButton.getBounds(), juce::Rectangle<int> (440, 440, 100, 35));

    // Browse picks a folder at once; Cancel keeps it and only hides the dialog.
    dialog->browseForFolder = [&] (auto done) { done (h.dir.getFile()); };
    dialog->browseButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (parts (e).midiManager->getMidiFolder(), h.dir.getFile());
    EXPECT_EQ (dialog->pathEditor.getText(), h.dir.getFile().getFullPathName());
    dialog->cancelButton.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (dialog->getParentComponent(), nullptr);

    // OK with a typed folder that does not exist keeps the folder and closes.
    filesOf (e).showMidiFolderDialog();
    parts (e).midiFolderDialog->pathEditor.setText ("/no/such/folder");
    parts (e).midiFolderDialog->okButton.triggerClick();
    pumpMessages (50);
    EXPECT_EQ (parts (e).midiFolderDialog, nullptr);
    EXPECT_EQ (parts (e).midiManager->getMidiFolder(), h.dir.getFile());

    // The next save stores the folder.
    h.editor.reset();
    EXPECT_EQ (h.processor.getMidiFolderPath(), h.dir.getFile().getFullPathName());
}

// When the export cannot be written, DRAG MIDI starts no drag and says so:
// the file left from an earlier export is not what the user sees.
TEST (EditorFiles, DragMidiNeverDragsAStaleFile)
{
    FilesHarness h;
    auto& e = *h.editor;
    auto& dragged = h.dragged;

    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    h.press (parts (e).dragMidiButton.getBounds().getCentre());
    ASSERT_EQ (dragged.size(), 1u);
    ASSERT_EQ (noteOnsIn (parts (e).exportFile), 1);

    std::vector<MidiNote> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back ({ 40 + i % 40, i * 10, 5, 100 });
    arrangementOf (e).addClip (2, 0, 4, many);
    {
        FileSizeLimit limit (4096);
        h.press (parts (e).dragMidiButton.getBounds().getCentre());
    }
    EXPECT_EQ (dragged.size(), 1u);
    ASSERT_FALSE (h.messages.empty());
    EXPECT_EQ (h.messages.back().title, "Export Failed");
    EXPECT_TRUE (h.messages.back().text.contains (parts (e).exportFile.getFullPathName()));
    EXPECT_EQ (noteOnsIn (parts (e).exportFile), 1); // the earlier file, untouched

    // Once writing works again, the drag carries the current arrangement.
    h.press (parts (e).dragMidiButton.getBounds().getCentre());
    ASSERT_EQ (dragged.size(), 2u);
    EXPECT_EQ (noteOnsIn (dragged[1]), 2001);
}

// Load MIDI takes no more clips than a saved state keeps, so the next reload
// never drops any; up to that it loads them all, and they come back whole.
TEST (EditorFiles, LoadMidiKeepsToWhatAStateKeeps)
{
    FilesHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 4);

    const auto fileWithTracks = [&h] (const juce::String& name, int tracks)
    {
        juce::MidiFile midi;
        midi.setTicksPerQuarterNote (960);
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60), 960.0);
        for (int t = 0; t < tracks; ++t)
            midi.addTrack (seq);
        const auto f = h.file (name);
        EXPECT_TRUE (MidiFileWriting::writeAtomically (midi, f));
        return f;
    };

    const auto tooMany = fileWithTracks ("too many.mid", MaxArrangementClips + 1);
    filesOf (e).loadMidiFrom (tooMany);
    ASSERT_FALSE (h.messages.empty());
    EXPECT_EQ (h.messages.back().title, "Load Failed");
    EXPECT_TRUE (h.messages.back().text.startsWith ("Failed to load MIDI file: too many.mid\n"));
    EXPECT_TRUE (h.messages.back().text.contains (juce::String (MaxArrangementClips)));
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 0, 4 } }));

    // As many as a state keeps: read, but only the editor's 16 tracks are
    // loaded; the rest is reported, and what loaded comes back whole.
    filesOf (e).loadMidiFrom (fileWithTracks ("as many.mid", MaxArrangementClips));
    EXPECT_EQ (h.messages.back().title, "MIDI Loaded");
    EXPECT_EQ (h.messages.back().text,
               "Successfully loaded: as many.mid\n" + juce::String (MaxArrangementClips - MaxTracks) +
                   " clips on tracks above 16 left out (" + juce::String (MaxArrangementClips - MaxTracks) +
                   " notes): the editor has 16 tracks.");
    ASSERT_EQ (parts (e).clips.size(), (size_t) MaxTracks);
    h.editor.reset();
    h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    EXPECT_EQ (parts (*h.editor).clips.size(), (size_t) MaxTracks);
    EXPECT_EQ (parts (*h.editor).clips.back()->track(), MaxTracks);
}

TEST (MidiFileBytes, ArrangementExportAsTheEditorWritesIt)
{
    EditorHarness h;
    auto& e = *h.editor;

    // No clips: the conductor and four tracks that end after one bar.
    filesOf (e).exportArrangement();
    EXPECT_EQ (parts (e).exportFile,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("BrevoraVST_Export.mid"));
    EXPECT_EQ (bytesOf (parts (e).exportFile),
               SmfBuilder::header (1, 5, 960) + conductorTrack() + emptyExportTrack (1) + emptyExportTrack (2) + emptyExportTrack (3) +
                   emptyExportTrack (4));

    // One note on track 2 at quarter 4: note-on 91 3C 64 at 3840, note-off at 4800.
    arrangementOf (e).addClip (2, 4, 4, { { 60, 0, 960, 100 } });
    filesOf (e).exportArrangement();
    const auto track2 = SmfBuilder::track (SmfBuilder::name ("Track 2") + SmfBuilder::at (3840, { 0x91, 0x3c, 0x64 }) +
                                           SmfBuilder::at (960, { 0x81, 0x3c, 0x00 }) + SmfBuilder::endOfTrack (1));
    const auto expected =
        SmfBuilder::header (1, 5, 960) + conductorTrack() + emptyExportTrack (1) + track2 + emptyExportTrack (3) + emptyExportTrack (4);
    EXPECT_EQ (bytesOf (parts (e).exportFile), expected);

    // Repeated exports give the same bytes; a clip beyond the tracks is left out.
    arrangementOf (e).addClip (9, 0, 4, { { 60, 0, 960, 100 } });
    filesOf (e).exportArrangement();
    EXPECT_EQ (bytesOf (parts (e).exportFile), expected);
}

// Closing the window rewrites the export with what it showed, off the
// message thread; closings in quick succession leave the last one's file.
TEST (MidiFileBytes, ClosingTheWindowWritesTheExportInTheBackground)
{
    EditorHarness h;
    const auto file = ArrangementExport::defaultFile();
    for (int round = 1; round <= 3; ++round)
    {
        arrangementOf (*h.editor).addClip (round, 0, 4, { { 60, 0, 960, 100 } });
        h.editor.reset();
        h.editor.reset (dynamic_cast<BrevoraVSTEditor*> (h.processor.createEditorIfNeeded()));
    }
    h.processor.getExportWriter().waitUntilWritten();
    EXPECT_EQ (noteOnsIn (file), 3);
    const auto siblings = file.getParentDirectory().findChildFiles (juce::File::findFiles, false, file.getFileNameWithoutExtension() + "*");
    EXPECT_EQ (siblings.size(), 1) << "a temporary file was left beside the export";
}

// A file dropped near bar 999 becomes a clip that ends there; the notes that
// would start after it are left out and said, not kept to play past the song.
TEST (EditorFiles, ADropCutAtBar999KeepsOnlyTheNotesInsideTheClip)
{
    FilesHarness h;
    auto& e = *h.editor;
    // A clip near the end makes the timeline 999 bars long.
    arrangementOf (e).addClip (4, MaxTimelineQuarters - 8, 4);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (960);
    juce::MidiMessageSequence seq;
    for (int q = 0; q < 8; ++q)
    {
        seq.addEvent (juce::MidiMessage::noteOn (1, 60 + q, (juce::uint8) 100), q * 960.0);
        seq.addEvent (juce::MidiMessage::noteOff (1, 60 + q), q * 960.0 + 480.0);
    }
    midi.addTrack (seq);
    const auto f = h.file ("eight.mid");
    ASSERT_TRUE (MidiFileWriting::writeAtomically (midi, f));

    parts (e).visibleBars = 4;
    e.resized();
    parts (e).timelineScrollBar.setCurrentRangeStart (1.0e9, juce::sendNotificationSync);
    const juce::StringArray files { f.getFullPathName() };
    e.fileDragEnter (files, h.xOf (MaxTimelineQuarters - 3, 2), h.yOfLane (0));
    ASSERT_EQ (parts (e).dropQuarter, MaxTimelineQuarters - 3);
    e.filesDropped (files, 0, 0);

    ASSERT_EQ (h.arrangement().size(), 2u);
    EXPECT_EQ (h.arrangement()[1], (Clip { 1, MaxTimelineQuarters - 3, 3 }));
    EXPECT_EQ (parts (e).clips[1]->notes().size(), 3u);
    for (const auto& n : parts (e).clips[1]->notes())
        EXPECT_LT (n.startTick, 3 * 960);
    ASSERT_EQ (h.messages.size(), 1u);
    EXPECT_EQ (h.messages[0].text, "The clip ends at bar 999: 5 notes after it left out.");
}

// Save MIDI writes every track on its channel in one file track; Load MIDI
// reads such a file back one clip a channel, each on its track, each with the
// instrument its channel selects, so the user's own file comes back as saved.
TEST (EditorFiles, SaveMidiThenLoadMidiGivesTheSongBack)
{
    FilesHarness h;
    auto& e = *h.editor;
    headersOf (e).addTrack();
    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    arrangementOf (e).addClip (3, 4, 4, { { 64, 480, 960, 90 }, { 67, 960, 480, 80 } });
    arrangementOf (e).addClip (5, 8, 4, { { 36, 0, 240, 110 } });
    headersOf (e).setTrackInstrument (3, Instruments::idForName ("Violino"));
    headersOf (e).setTrackInstrument (5, Instruments::idForName ("Tamburi"));

    const auto f = h.file ("song.mid");
    filesOf (e).saveMidiTo (f, false);
    ASSERT_TRUE (f.existsAsFile());

    arrangementOf (e).clearClips();
    while (parts (e).tracks.size() > 2)
        headersOf (e).removeTrack();
    headersOf (e).setTrackInstrument (1, Instruments::idForName ("Organo"));
    filesOf (e).loadMidiFrom (f);

    // Each clip where its notes are (a file keeps no clip bounds), on its own
    // track, with its notes as saved.
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 0, 1 }, { 3, 4, 2 }, { 5, 8, 1 } }));
    EXPECT_EQ (parts (e).clips[0]->notes(), (std::vector<MidiNote> { { 60, 0, 960, 100 } }));
    EXPECT_EQ (parts (e).clips[1]->notes(), (std::vector<MidiNote> { { 64, 480, 960, 90 }, { 67, 960, 480, 80 } }));
    EXPECT_EQ (parts (e).clips[2]->notes(), (std::vector<MidiNote> { { 36, 0, 240, 110 } }));
    ASSERT_EQ (parts (e).tracks.size(), 5u);
    // A Piano track writes no instrument: the track keeps the one it has.
    EXPECT_EQ (headersOf (e).getTrackSettings()[0].instrument, Instruments::idForName ("Organo"));
    EXPECT_EQ (headersOf (e).getTrackSettings()[2].instrument, Instruments::idForName ("Violino"));
    EXPECT_EQ (headersOf (e).getTrackSettings()[4].instrument, Instruments::idForName ("Tamburi"));
}

// Save MIDI puts every track on its channel; Load MIDI brings each channel
// back to its track, notes and controller events alike: a track of controller
// events alone stays apart from the notes of another, and a song of one
// track comes back on that track, with its instrument, the tracks growing to it.
TEST (EditorFiles, SaveMidiThenLoadMidiKeepsEveryTrack)
{
    using Type = ControlType;
    const ControlEvent cc7 { 0, Type::controlChange, 7, 100 }, cc10 { 480, Type::controlChange, 10, 20 },
        bend { 960, Type::pitchBend, 0, -300 };
    struct Case
    {
        const char* what;
        std::vector<ClipRecord> saved;
        std::vector<ClipRecord> back; // the clips' tracks, places, notes and controller events
        int violinTrack;              // 0: every track plays Piano
        size_t tracks;                // after the load into a song of one track
    };
    const Case cases[] = {
        { "notes and CC7 on track 1, CC10 and pitch bend alone on track 2",
          { { 1, 0, 4, { { 60, 0, 960, 100 } }, false, { cc7 } }, { 2, 4, 4, {}, false, { cc10, bend } } },
          { { 1, 0, 1, { { 60, 0, 960, 100 } }, false, { cc7 } }, { 2, 4, 2, {}, false, { cc10, bend } } },
          0,
          2 },
        { "a lone clip on track 3, a violin", { { 3, 8, 4, { { 64, 480, 960, 90 } } } }, { { 3, 8, 2, { { 64, 480, 960, 90 } } } }, 3, 3 },
        { "a lone clip of controller events on track 4", { { 4, 2, 4, {}, false, { cc10 } } }, { { 4, 2, 1, {}, false, { cc10 } } }, 0, 4 },
        { "a lone clip on track 1", { { 1, 0, 4, { { 60, 0, 960, 100 } } } }, { { 1, 0, 1, { { 60, 0, 960, 100 } } } }, 0, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilesHarness h;
        auto& e = *h.editor;
        for (const auto& clip : c.saved)
            ASSERT_TRUE (arrangementOf (e).commands().addClip (clip).has_value());
        if (c.violinTrack > 0)
            headersOf (e).setTrackInstrument (c.violinTrack, Instruments::idForName ("Violino"));

        const auto f = h.file ("song.mid");
        filesOf (e).saveMidiTo (f, false);
        ASSERT_TRUE (f.existsAsFile());
        // As an independent reader sees the file: the saved tracks' channels.
        std::set<int> channels, tracks;
        for (const auto& line : midoEvents (f))
            if (const auto at = line.indexOf ("channel="); at >= 0)
                channels.insert (line.substring (at + 8).getIntValue() + 1);
        for (const auto& clip : c.saved)
            tracks.insert (clip.track);
        EXPECT_EQ (channels, tracks);

        arrangementOf (e).clearClips();
        while (parts (e).tracks.size() > 1)
            headersOf (e).removeTrack();
        headersOf (e).setTrackInstrument (1, Instruments::idForName ("Organo"));
        filesOf (e).loadMidiFrom (f);

        std::vector<ClipRecord> back;
        for (const auto& clip : parts (e).clips)
            back.push_back ({ clip->track(), clip->startQ(), clip->lengthQ(), clip->notes(), false, clip->controls() });
        EXPECT_EQ (back, c.back);
        EXPECT_EQ (parts (e).tracks.size(), c.tracks);
        if (c.violinTrack > 0)
        {
            EXPECT_EQ (headersOf (e).getTrackSettings()[(size_t) c.violinTrack - 1].instrument, Instruments::idForName ("Violino"));
        }
        // A Piano track writes no instrument: track 1 keeps the one it has.
        EXPECT_EQ (headersOf (e).getTrackSettings()[0].instrument, Instruments::idForName ("Organo"));
    }
}

// Nothing to drag says so instead of handing the desktop an empty file.
TEST (EditorFiles, NothingToDragSaysSo)
{
    FilesHarness h;
    auto& e = *h.editor;
    auto* empty = arrangementOf (e).addClip (1, 0, 4);
    auto* alsoEmpty = arrangementOf (e).addClip (2, 0, 4);

    struct Case
    {
        const char* name;
        std::function<juce::File()> write;
        juce::String text;
    };
    const Case cases[] = {
        { "one empty clip",
          [&] { return filesOf (e).createClipMidiFile (empty); },
          "The clip holds no notes, so there is no file to drag." },
        { "a selection of empty clips",
          [&]
          {
              arrangementOf (e).selectAllClips();
              return filesOf (e).createMultiClipMidiFile();
          },
          "The selected clips hold no notes, so there is no file to drag." },
        { "an arrangement without notes",
          [&] { return filesOf (e).writeArrangementForDrag(); },
          "The arrangement holds no notes, so there is no file to drag." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        h.messages.clear();
        EXPECT_EQ (c.write(), juce::File());
        ASSERT_EQ (h.messages.size(), 1u);
        EXPECT_EQ (h.messages[0].title, "Nothing to Drag");
        EXPECT_EQ (h.messages[0].text, c.text);
    }
    EXPECT_TRUE (h.dragged.empty());
    (void) alsoEmpty;
}

namespace
{
// A file of one track: `meta` (mido meta messages at their delta times), then
// a quarter note at `noteQuarter`, at 480 ticks a quarter.
juce::File timedFile (const FilesHarness& h, const juce::String& name, const juce::String& meta, int noteQuarter = 0)
{
    return writeWithMido (h.file (name),
                          "f = mido.MidiFile(ticks_per_beat=480); t = mido.MidiTrack(); f.tracks.append(t)\nt += [" + meta +
                              "]\nt += [mido.Message('note_on', note=60, velocity=100, time=" + juce::String (noteQuarter * 480) +
                              "), mido.Message('note_off', note=60, time=480)]");
}

const char* const meta34at90 =
    "mido.MetaMessage('time_signature', numerator=3, denominator=4), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90))";

// 6/8, then 3/8 from the file's bar 3.
const char* const meter68Then38 =
    "mido.MetaMessage('time_signature', numerator=6, denominator=8), mido.MetaMessage('time_signature', numerator=3, denominator=8, "
    "time=2880)";

void setTiming (BrevoraVSTEditor& e, const SongTiming& timing)
{
    arrangementOf (e).commands().setMeter (timing.firstMeter());
    arrangementOf (e).commands().setTempo (timing.firstTempo());
    ASSERT_EQ (arrangementOf (e).shownSong().settings.timing, timing);
}
} // namespace

// Load MIDI takes the file's first meter and tempo (4/4 and 120 bpm where it
// sets none) with its clips, in one undoable step, and says what it did.
TEST (EditorFiles, LoadMidiTakesTheFilesMeterAndTempo)
{
    struct Case
    {
        const char* name;
        juce::String meta;
        int noteQuarter;
        SongTiming expected;
        std::vector<Clip> clips;
        juce::StringArray lines; // after "Successfully loaded: <file>"
    };
    const Case cases[] = {
        { "3/4 at 90", meta34at90, 0, { { 3, 4 }, 90.0 }, { { 1, 0, 1 } }, { "The song is now in 3/4 at 90 bpm, as the file sets." } },
        { "6/8 at 140.5, the tempo changing in bar 3",
          "mido.MetaMessage('time_signature', numerator=6, denominator=8), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(140.5)), "
          "mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(70), time=2880)",
          1,
          { { 6, 8 }, 140.5 },
          { { 1, 7, 1 } },
          { "The song is now in 6/8 at 140.5 bpm, as the file sets.",
            "The file changes its tempo later (first at its bar 3): the song keeps one meter and tempo, the file's first (6/8 at 140.5 "
            "bpm)." } },
        { "neither",
          "",
          2,
          {},
          { { 1, 2, 1 } },
          { "The song is now in 4/4 at 120 bpm: the file sets no meter or tempo, so the MIDI standard's." } },
        { "the song's own",
          "mido.MetaMessage('time_signature', numerator=7, denominator=8), mido.MetaMessage('set_tempo', tempo=600000)",
          0,
          { { 7, 8 }, 100.0 },
          { { 1, 0, 1 } },
          {} },
        // Quarter 2998 lies in bar 1000 of 3/4: past the timeline's end there, not in 4/4.
        { "past the end of a 3/4 timeline",
          meta34at90 + juce::String (", mido.Message('note_on', note=62, velocity=90), mido.Message('note_off', note=62, time=480)"),
          2998,
          { { 3, 4 }, 90.0 },
          { { 1, 0, 2997 } },
          { "1 clip cut at the timeline's end (bar 999): 1 note after it left out, 0 notes shortened to end there.",
            "The song is now in 3/4 at 90 bpm, as the file sets." } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilesHarness h;
        auto& e = *h.editor;
        const SongTiming before { { 7, 8 }, 100.0 };
        setTiming (e, before);
        arrangementOf (e).addClip (2, 4, 4);

        filesOf (e).loadMidiFrom (timedFile (h, "timed.mid", c.meta, c.noteQuarter));
        EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, c.expected);
        EXPECT_EQ (h.arrangement(), c.clips);
        ASSERT_FALSE (h.messages.empty());
        EXPECT_EQ (h.messages.back().title, "MIDI Loaded");
        auto expectedText = juce::StringArray { "Successfully loaded: timed.mid" };
        expectedText.addArray (c.lines);
        EXPECT_EQ (h.messages.back().text, expectedText.joinIntoString ("\n"));

        // One undo gives back the meter, the tempo and the clips; redo the load.
        arrangementOf (e).undo();
        EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, before);
        EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 2, 4, 4 } }));
        arrangementOf (e).redo();
        EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, c.expected);
        EXPECT_EQ (h.arrangement(), c.clips);
    }
}

// A file dropped into a song without clips brings its meter and tempo (what
// it does not set, the song keeps) in the step that adds the clip; a song
// with clips keeps its own.
TEST (EditorFiles, ADropIntoAnEmptySongTakesTheFilesMeterAndTempo)
{
    struct Case
    {
        const char* name;
        SongTiming song;
        bool songHasClips;
        juce::String meta;
        SongTiming expected;
        juce::String notice; // "" for none
    };
    const Case cases[] = {
        { "3/4 at 90 into an empty song",
          {},
          false,
          meta34at90,
          { { 3, 4 }, 90.0 },
          "The song is now in 3/4 at 90 bpm, as the file sets." },
        { "a tempo alone into an empty 5/8 song",
          { { 5, 8 }, 100.0 },
          false,
          "mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90))",
          { { 5, 8 }, 90.0 },
          "The song is now in 5/8 at 90 bpm: the file sets the tempo, not the meter." },
        { "a file that sets neither", { { 5, 8 }, 100.0 }, false, "", { { 5, 8 }, 100.0 }, "" },
        { "a meter changing later",
          {},
          false,
          meter68Then38,
          { { 6, 8 }, 120.0 },
          "The song is now in 6/8 at 120 bpm: the file sets the meter, not the tempo.\nThe file changes its meter later (first at its bar "
          "3): the song keeps "
          "one meter and tempo, the file's first (6/8 at 120 bpm)." },
        { "the song's own meter, changing later",
          { { 6, 8 }, 120.0 },
          false,
          meter68Then38,
          { { 6, 8 }, 120.0 },
          "The file changes its meter later (first at its bar 3): the song keeps one meter and tempo, the file's first (6/8 at 120 bpm)." },
        { "3/4 at 90 into a song with clips", {}, true, meta34at90, {}, "" },
        { "3/4 at 90 into a 7/8 song with clips", { { 7, 8 }, 100.0 }, true, meta34at90, { { 7, 8 }, 100.0 }, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilesHarness h;
        auto& e = *h.editor;
        setTiming (e, c.song);
        if (c.songHasClips)
            arrangementOf (e).addClip (1, 0, 4);
        const auto clipsBefore = h.arrangement();

        const juce::StringArray files { timedFile (h, "dropped.mid", c.meta).getFullPathName() };
        e.fileDragEnter (files, h.xOf (4, 3), h.yOfLane (1));
        ASSERT_EQ (parts (e).dropQuarter, 4);
        e.filesDropped (files, 0, 0);

        auto clips = clipsBefore;
        clips.push_back ({ 2, 4, 1 });
        EXPECT_EQ (h.arrangement(), clips);
        EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, c.expected);
        if (c.notice.isEmpty())
            EXPECT_TRUE (h.messages.empty());
        else
        {
            ASSERT_EQ (h.messages.size(), 1u);
            EXPECT_EQ (h.messages[0].title, "MIDI File Dropped");
            EXPECT_EQ (h.messages[0].text, c.notice);
        }

        // One undo takes the clip and the meter and tempo back.
        arrangementOf (e).undo();
        EXPECT_EQ (h.arrangement(), clipsBefore);
        EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, c.song);
    }
}

// The drop point is told in the song's bars and beats, and the box over it
// is one bar of the song's meter wide.
TEST (EditorFiles, TheDropLabelCountsTheSongsBarsAndBeats)
{
    struct Case
    {
        TimeSignature meter;
        int quarter;
        const char* label;
        int barEighths;
    };
    const Case cases[] = {
        { { 4, 4 }, 9, "Track 2, Bar 3.2", 8 }, { { 4, 4 }, 0, "Track 2, Bar 1.1", 8 },  { { 3, 4 }, 4, "Track 2, Bar 2.2", 6 },
        { { 3, 4 }, 6, "Track 2, Bar 3.1", 6 }, { { 3, 4 }, 11, "Track 2, Bar 4.3", 6 }, { { 6, 8 }, 1, "Track 2, Bar 1.1", 6 },
        { { 6, 8 }, 2, "Track 2, Bar 1.2", 6 }, { { 6, 8 }, 3, "Track 2, Bar 2.1", 6 },  { { 6, 8 }, 8, "Track 2, Bar 3.2", 6 },
        { { 7, 8 }, 2, "Track 2, Bar 1.3", 7 }, { { 7, 8 }, 4, "Track 2, Bar 2.1", 7 },  { { 2, 2 }, 3, "Track 2, Bar 1.2", 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString() + " at quarter " + juce::String (c.quarter));
        FilesHarness h;
        auto& e = *h.editor;
        arrangementOf (e).commands().setMeter (c.meter);
        ASSERT_EQ (arrangementOf (e).shownSong().settings.timing.firstMeter(), c.meter);
        const juce::StringArray files { h.midiFile ("clip.mid", { 4 }).getFullPathName() };
        e.fileDragEnter (files, h.xOf (c.quarter, 3), h.yOfLane (1));
        ASSERT_EQ (parts (e).dropQuarter, c.quarter);
        EXPECT_EQ (filesOf (e).dropLabel(), c.label);

        const auto box = parts (e).dropHighlight;
        EXPECT_NEAR (box.getX(), h.xOf (c.quarter, 0), 1);
        EXPECT_NEAR (
            box.getWidth(), (double) parts (e).gridArea.getWidth() * c.barEighths / (2 * arrangementOf (e).quartersVisible()), 1.0);
        e.fileDragExit (files);
        EXPECT_EQ (filesOf (e).dropLabel(), "");
    }
}

// Every file the window writes carries the song's meter and tempo.
TEST (EditorFiles, WrittenFilesCarryTheSongsMeterAndTempo)
{
    FilesHarness h;
    auto& e = *h.editor;
    setTiming (e, { { 6, 8 }, 72.0 });
    arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    arrangementOf (e).addClip (2, 4, 4, { { 64, 0, 960, 100 } });
    const auto first = [&e] { return parts (e).clips[0].get(); };

    struct Case
    {
        const char* name;
        std::function<juce::File()> write;
    };
    const Case cases[] = {
        { "export",
          [&]
          {
              filesOf (e).exportArrangement();
              return parts (e).exportFile;
          } },
        { "the export the window leaves behind",
          [&]
          {
              const auto target = h.file ("closing.mid");
              h.processor.getExportWriter().write (arrangementOf (e).getSong().get(), target);
              h.processor.getExportWriter().waitUntilWritten();
              return target;
          } },
        { "a clip dragged out", [&] { return filesOf (e).createClipMidiFile (first()); } },
        { "a clip exported",
          [&]
          {
              filesOf (e).exportClipTo (first(), h.file ("clip.mid"));
              return h.file ("clip.mid");
          } },
        { "clips dragged out",
          [&]
          {
              arrangementOf (e).selectAllClips();
              return filesOf (e).createMultiClipMidiFile();
          } },
        { "Save MIDI",
          [&]
          {
              filesOf (e).saveMidiTo (h.file ("saved.mid"), true);
              return h.file ("saved.mid");
          } },
    };
    for (const auto& c : cases)
    {
        const auto file = c.write();
        ASSERT_TRUE (file.existsAsFile()) << c.name;
        const auto lines = midoTiming (file);
        EXPECT_TRUE (lines.contains ("0 0 tempo 72.00")) << c.name << "\n" << lines.joinIntoString ("\n");
        EXPECT_TRUE (lines.contains ("0 0 meter 6/8")) << c.name << "\n" << lines.joinIntoString ("\n");
        if (file.getParentDirectory() == juce::File::getSpecialLocation (juce::File::tempDirectory))
            file.deleteFile();
    }
}
