/*
 * Checks the MIDI files made from clips, from the clip data down to what other programs read back
 * from disk. Each test lists clips as plain fixtures, turns them into views and passes those to
 * the builders for a single clip, several clips, a saved file or a full arrangement. Most of the
 * results then go through MidiFileWriting into a temporary folder and are compared as raw bytes or
 * as the event lines of mido, with midicsv as a second reader. The cases with nothing to write or
 * with damaged notes are judged in memory. The tests share only constants, so they can run in any
 * order.
 */
#include "MidiTestSupport.h"
#include "engine/TrackSettings.h"
#include "midifiles/ArrangementExport.h"
#include "midifiles/ClipFiles.h"
#include "midifiles/MidiFileWriting.h"
#include "midifiles/MidiManager.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;
using B = SmfBuilder;

namespace
{
// Pitch, start tick, length in ticks, velocity: one quarter long at the 960 ticks per quarter that
// the expected file headers carry.
const MidiNote middleC { 60, 0, 960, 100 };

// The least a clip needs to become a view. Tracks count from 1, so track 3 shows up as channel 2
// in mido's lines and as status 0x92 in the bytes.
struct ClipFixture
{
    // Clip positions are in whole quarters while note times are in ticks, so a clip at quarter 8
    // adds 8 * 960 = 7680 to its notes.
    int track, startQ, lengthQ;
    // Starts count from the clip's own start, not from the song's.
    std::vector<MidiNote> notes;
};

} // namespace

// Compares whole files byte for byte, so delta times, running status, track count and the
// end-of-track event are all pinned. A change in any of them fails here even if readers would
// still accept the file.
TEST (MidiFileBytes, ClipFilesAndTheSavedFile)
{
    // One clip at quarter 8: its own start is tick 0, channel 1, whatever the track.
    const std::vector<ClipFixture> single { { 2, 8, 4, { { 60, 480, 240, 100 } } } };
    const auto one = ClipFiles::buildSingle (clipViewsOf (single).front());
    // Has to stop the test on failure, because the table below dereferences the optional.
    ASSERT_TRUE (one.has_value());

    // Two selected clips: the earliest starts at 0, the other keeps its distance.
    const std::vector<ClipFixture> pair { { 1, 4, 4, { middleC } }, { 3, 12, 4, { middleC } } };

    // A chord: the second note-on and note-off use running status.
    const std::vector<ClipFixture> chord { { 1, 0, 4, { middleC, { 64, 0, 960, 100 } } } };

    struct Case
    {
        const char* name;
        juce::MidiFile midi;
        Bytes expected;
    };
    // The delta times follow from the clip positions. In the multi-clip file the clips at quarters
    // 4 and 12 lie 8 quarters apart, so the second track starts with 8 * 960 = 7680. The saved
    // file keeps song positions in a single track: the first note starts at 4 * 960 = 3840 and
    // ends at 4800, the second starts at 12 * 960 = 11520, which leaves a delta of 6720. Its tempo
    // bytes 07 a1 20 are 500,000 microseconds per quarter, which is 120 bpm.
    const Case cases[] = {
        { "single clip",
          *one,
          B::header (1, 1, 960) + B::track (B::at (480, { 0x90, 0x3c, 0x64 }) + B::at (240, { 0x80, 0x3c, 0x00 }) + B::endOfTrack (1)) },
        { "multi clip",
          ClipFiles::buildMulti (clipViewsOf (pair)),
          B::header (1, 2, 960) + B::track (B::at (0, { 0x90, 0x3c, 0x64 }) + B::at (960, { 0x80, 0x3c, 0x00 }) + B::endOfTrack (1)) +
              B::track (B::at (7680, { 0x92, 0x3c, 0x64 }) + B::at (960, { 0x82, 0x3c, 0x00 }) + B::endOfTrack (1)) },
        { "saved file",
          *MidiManager::buildSaveFile (clipViewsOf (pair), 120),
          B::header (1, 1, 960) + B::track (B::at (0, { 0xff, 0x51, 0x03, 0x07, 0xa1, 0x20 }) + B::at (3840, { 0x90, 0x3c, 0x64 }) +
                                            B::at (960, { 0x80, 0x3c, 0x00 }) + B::at (6720, { 0x92, 0x3c, 0x64 }) +
                                            B::at (960, { 0x82, 0x3c, 0x00 }) + B::endOfTrack (1)) },
        { "chord",
          *ClipFiles::buildSingle (clipViewsOf (chord).front()),
          B::header (1, 1, 960) + B::track (B::at (0, { 0x90, 0x3c, 0x64 }) + B::at (0, { 0x40, 0x64 }) +
                                            B::at (960, { 0x80, 0x3c, 0x00 }) + B::at (0, { 0x40, 0x00 }) + B::endOfTrack (1)) },
    };

    TempFolder folder;
    for (const auto& c : cases)
    {
        // Every case writes to the same name, so each write after the first must replace an
        // existing file completely. The chord's file is shorter than the saved one before it, and
        // leftover bytes would break the comparison.
        const auto file = folder / "out.mid";
        ASSERT_TRUE (MidiFileWriting::writeAtomically (c.midi, file)) << c.name;
        EXPECT_EQ (bytesOf (file), c.expected) << c.name;
    }
}

// Covers both ways of handling unusable input: the optional builders return no value when there is
// nothing to write, while the arrangement export still gives a file and drops only the bad notes.
TEST (MidiFileBytes, NothingToWriteAndDamagedNotes)
{
    // A clip without notes, or whose notes all end at 0, gives no file.
    const std::vector<ClipFixture> silent { { 1, 0, 4, {} }, { 1, 0, 4, { { 60, 0, 0, 100 } } } };
    for (const auto& v : clipViewsOf (silent))
        EXPECT_FALSE (ClipFiles::buildSingle (v).has_value());

    // No clip with notes: nothing to save; bpm 0 would divide by zero.
    EXPECT_FALSE (MidiManager::buildSaveFile (clipViewsOf (std::vector { silent[0] }), 120).has_value());
    // This clip does have a note, so the tempo is the only reason left for the refusal below.
    const std::vector<ClipFixture> one { { 1, 0, 4, { middleC } } };
    EXPECT_FALSE (MidiManager::buildSaveFile (clipViewsOf (one), 0).has_value());

    // A note before tick 0 (from a damaged state) is left out; the rest keep
    // their times instead of all shifting.
    const std::vector<ClipFixture> damaged { { 1, 0, 4, { { 62, -480, 960, 100 }, middleC } }, { 2, -3, 4, { middleC } } };
    // Pitch 62 starts at tick -480 but ends at 480, and the clip at quarter -3 puts its middle C
    // at -2880. Only the middle C of track 1 may remain.
    const auto midi = ArrangementExport::build (2, clipViewsOf (damaged));
    // Starts at 1 because track 0 of an arrangement is the conductor track, which holds no notes.
    for (int t = 1; t <= 2; ++t)
        for (const auto* ev : *midi.getTrack (t))
        {
            EXPECT_GE (ev->message.getTimeStamp(), 0.0);
            if (ev->message.isNoteOnOrOff())
            {
                // The time check alone would miss a stray note-off of pitch 62 at tick 480, which
                // is not negative. The pitch shows that a dropped note loses both of its events.
                EXPECT_EQ (ev->message.getNoteNumber(), 60);
            }
        }
    EXPECT_EQ (midi.getTrack (2)->getNumEvents(), 2); // name and end of track only
}

// Sends the same two clips through all four builders and has two programs that share no code with
// the writer read the files. Both must be installed on the machine running the tests.
TEST (MidiFileBytes, IndependentReadersAgree)
{
    TempFolder folder;
    const std::vector<ClipFixture> clips { { 1, 0, 4, { middleC, { 64, 480, 480, 90 } } }, { 3, 8, 4, { { 67, 0, 1920, 127 } } } };

    struct Kind
    {
        const char* file;
        juce::MidiFile midi;
        // Each line after the first is the track index from 0, the absolute tick, then the
        // message.
        std::vector<const char*> expected; // mido lines
    };
    // The clip on track 3 starts at 8 * 960 = 7680 and its note ends 1920 later, at 9600, with the
    // end of track one tick after that. The export keeps the empty track 2, which ends at 3841,
    // four quarters plus a tick. The multi-clip file has no track for it, so track 3's clip is at
    // index 1 there but still on channel 2.
    const Kind kinds[] = {
        { "export.mid",
          ArrangementExport::build (3, clipViewsOf (clips)),
          { "type 1 division 960",
            "0 0 meta track_name name=Conductor",
            "0 0 meta set_tempo tempo=500000",
            "0 0 meta time_signature clocks_per_click=1 denominator=4 notated_32nd_notes_per_beat=96 numerator=4",
            "0 1 meta end_of_track",
            "1 0 meta track_name name=Track 1",
            "1 0 note_on channel=0 note=60 velocity=100",
            "1 480 note_on channel=0 note=64 velocity=90",
            "1 960 note_off channel=0 note=60 velocity=0",
            "1 960 note_off channel=0 note=64 velocity=0",
            "1 961 meta end_of_track",
            "2 0 meta track_name name=Track 2",
            "2 3841 meta end_of_track",
            "3 0 meta track_name name=Track 3",
            "3 7680 note_on channel=2 note=67 velocity=127",
            "3 9600 note_off channel=2 note=67 velocity=0",
            "3 9601 meta end_of_track" } },
        { "clip.mid",
          *ClipFiles::buildSingle (clipViewsOf (clips)[1]),
          { "type 1 division 960",
            "0 0 note_on channel=0 note=67 velocity=127",
            "0 1920 note_off channel=0 note=67 velocity=0",
            "0 1921 meta end_of_track" } },
        { "multi.mid",
          ClipFiles::buildMulti (clipViewsOf (clips)),
          { "type 1 division 960",
            "0 0 note_on channel=0 note=60 velocity=100",
            "0 480 note_on channel=0 note=64 velocity=90",
            "0 960 note_off channel=0 note=60 velocity=0",
            "0 960 note_off channel=0 note=64 velocity=0",
            "0 961 meta end_of_track",
            "1 7680 note_on channel=2 note=67 velocity=127",
            "1 9600 note_off channel=2 note=67 velocity=0",
            "1 9601 meta end_of_track" } },
        { "saved.mid",
          *MidiManager::buildSaveFile (clipViewsOf (clips), 120),
          { "type 1 division 960",
            "0 0 meta set_tempo tempo=500000",
            "0 0 note_on channel=0 note=60 velocity=100",
            "0 480 note_on channel=0 note=64 velocity=90",
            "0 960 note_off channel=0 note=60 velocity=0",
            "0 960 note_off channel=0 note=64 velocity=0",
            "0 7680 note_on channel=2 note=67 velocity=127",
            "0 9600 note_off channel=2 note=67 velocity=0",
            "0 9601 meta end_of_track" } },
    };

    for (const auto& k : kinds)
    {
        const auto file = folder / k.file;
        ASSERT_TRUE (MidiFileWriting::writeAtomically (k.midi, file));

        juce::StringArray expected;
        for (auto* line : k.expected)
            expected.add (line);
        // Joined into one string, so a missing, extra or reordered event fails and the message
        // shows both lists in full.
        EXPECT_EQ (midoEvents (file).joinIntoString ("\n"), expected.joinIntoString ("\n")) << k.file;

        // midicsv parses the whole file and sees the same notes.
        int code = -1;
        // Trimming removes the final line break, so that the last entry is the closing record
        // checked below and not an empty line.
        const auto csv = juce::StringArray::fromLines (runProgram ({ "/usr/bin/midicsv", file.getFullPathName() }, &code).trim());
        EXPECT_EQ (code, 0) << k.file;
        int noteOns = 0, expectedNoteOns = 0;
        // A note-on with velocity 0 means note-off in MIDI, so it isn't counted. The comma and
        // space in the suffix keep velocities such as 90 or 100 from matching.
        for (const auto& line : csv)
            noteOns += line.contains ("Note_on_c") && !line.endsWith (", 0") ? 1 : 0;
        for (auto* line : k.expected)
            expectedNoteOns += juce::String (line).contains ("note_on") ? 1 : 0;
        EXPECT_EQ (noteOns, expectedNoteOns) << k.file;
        // An index outside a StringArray gives an empty string, so empty output fails this check
        // instead of crashing.
        EXPECT_TRUE (csv[csv.size() - 1].contains ("End_of_file")) << k.file;
    }
}

// Tracks whose instrument is not Piano select it at tick 0 on their channel,
// in every kind of file; Piano tracks carry no such events. Muted clips are
// written like any other.
TEST (MidiFileBytes, InstrumentsAreSelectedAtTheStartOfTheirTracks)
{
    TempFolder folder;
    const std::vector<ClipFixture> clips { { 1, 0, 4, { middleC } },
                                           { 2, 4, 4, { { 64, 0, 960, 90 } } },
                                           { 3, 8, 4, { { 38, 0, 240, 127 } } } };
    // Indexed from 0: entry 1 belongs to track 2 and entry 2 to track 3. Track 1 keeps the
    // default, which the expectations below treat as Piano.
    TrackSettingsList tracks {};
    tracks[1].instrument = Instruments::idForName ("Violino");
    tracks[2].instrument = Instruments::idForName ("Tamburi");
    auto views = withTrackSettings (clipViewsOf (clips), tracks);
    // The muted clip's note must still be counted, which is why the files holding all three clips
    // expect 3 note-ons.
    views[1].muted = true;

    struct Kind
    {
        const char* file;
        juce::MidiFile midi;
        std::vector<const char*> selections; // mido lines of the bank selects and program changes
        int noteOns;
    };
    // The bank select comes before the program change, because a program change picks from the
    // bank selected last. The single-clip file selects on channel 0 although its clip is on track
    // 2, since its notes are on channel 0 too. The saved file has one track, so both selections
    // sit in track 0 and differ by channel.
    const Kind kinds[] = {
        { "export.mid",
          ArrangementExport::build (3, views),
          { "2 0 control_change channel=1 control=0 value=0",
            "2 0 program_change channel=1 program=40",
            "3 0 control_change channel=2 control=0 value=120",
            "3 0 program_change channel=2 program=0" },
          3 },
        { "clip.mid",
          *ClipFiles::buildSingle (views[1]),
          { "0 0 control_change channel=0 control=0 value=0", "0 0 program_change channel=0 program=40" },
          1 },
        { "piano-clip.mid", *ClipFiles::buildSingle (views[0]), {}, 1 },
        { "multi.mid",
          ClipFiles::buildMulti (views),
          { "1 0 control_change channel=1 control=0 value=0",
            "1 0 program_change channel=1 program=40",
            "2 0 control_change channel=2 control=0 value=120",
            "2 0 program_change channel=2 program=0" },
          3 },
        { "saved.mid",
          *MidiManager::buildSaveFile (views, 120),
          { "0 0 control_change channel=1 control=0 value=0",
            "0 0 program_change channel=1 program=40",
            "0 0 control_change channel=2 control=0 value=120",
            "0 0 program_change channel=2 program=0" },
          3 },
    };
    for (const auto& k : kinds)
    {
        const auto file = folder / k.file;
        ASSERT_TRUE (MidiFileWriting::writeAtomically (k.midi, file));
        juce::StringArray selections;
        int noteOns = 0;
        for (const auto& line : midoEvents (file))
        {
            if (line.contains ("control_change") || line.contains ("program_change"))
                selections.add (line);
            // Counted apart from the selections, so a file with the right instruments but a lost
            // clip still fails.
            noteOns += line.contains ("note_on") ? 1 : 0;
        }
        juce::StringArray expected;
        for (auto* line : k.selections)
            expected.add (line);
        EXPECT_EQ (selections.joinIntoString ("\n"), expected.joinIntoString ("\n")) << k.file;
        EXPECT_EQ (noteOns, k.noteOns) << k.file;
    }
}

// Notes of one pitch that overlap on a channel (two clips on a track, or a
// clip from a score whose voices share a pitch): a note-on over a sounding
// note ends that note first, and the ended note's own note-off is left out,
// so that no note-off ever cuts the note that took over.
TEST (MidiFileBytes, OverlappingNotesOfOnePitchNeverCutTheNoteThatTookOver)
{
    TempFolder folder;
    // Pitch 60 overlapping across two clips on track 1, pitch 62 nested within one clip.
    const std::vector<ClipFixture> clips { { 1, 0, 4, { { 60, 0, 960, 100 }, { 62, 0, 2000, 90 }, { 62, 480, 480, 80 } } },
                                           { 1, 0, 4, { { 60, 480, 960, 70 } } } };
    // The later note is listed first, so the result must depend on the notes' times and not on
    // their order in the clip.
    const std::vector<ClipFixture> oneClip { { 1, 0, 4, { { 60, 480, 960, 70 }, { 60, 0, 960, 100 } } } };

    struct Kind
    {
        const char* file;
        juce::MidiFile midi;
        std::vector<const char*> notes; // mido's note lines
    };
    // Pitch 60 is taken over at 480 by the second clip's note, so its first note-off, due at 960,
    // is missing and the last one comes at 480 + 960 = 1440. The first 62 would last until 2000,
    // but the nested note takes over at 480. The note-off at 960 belongs to that nested note, and
    // nothing follows at 2000.
    const Kind kinds[] = {
        { "export.mid",
          ArrangementExport::build (1, clipViewsOf (clips)),
          { "1 0 note_on channel=0 note=60 velocity=100",
            "1 0 note_on channel=0 note=62 velocity=90",
            "1 480 note_off channel=0 note=62 velocity=0",
            "1 480 note_on channel=0 note=62 velocity=80",
            "1 480 note_off channel=0 note=60 velocity=0",
            "1 480 note_on channel=0 note=60 velocity=70",
            "1 960 note_off channel=0 note=62 velocity=0",
            "1 1440 note_off channel=0 note=60 velocity=0" } },
        { "saved.mid",
          *MidiManager::buildSaveFile (clipViewsOf (clips), 120),
          { "0 0 note_on channel=0 note=60 velocity=100",
            "0 0 note_on channel=0 note=62 velocity=90",
            "0 480 note_off channel=0 note=62 velocity=0",
            "0 480 note_on channel=0 note=62 velocity=80",
            "0 480 note_off channel=0 note=60 velocity=0",
            "0 480 note_on channel=0 note=60 velocity=70",
            "0 960 note_off channel=0 note=62 velocity=0",
            "0 1440 note_off channel=0 note=60 velocity=0" } },
        { "clip.mid",
          *ClipFiles::buildSingle (clipViewsOf (oneClip)[0]),
          { "0 0 note_on channel=0 note=60 velocity=100",
            "0 480 note_off channel=0 note=60 velocity=0",
            "0 480 note_on channel=0 note=60 velocity=70",
            "0 1440 note_off channel=0 note=60 velocity=0" } },
    };
    for (const auto& k : kinds)
    {
        const auto file = folder / k.file;
        ASSERT_TRUE (MidiFileWriting::writeAtomically (k.midi, file));
        juce::StringArray notes;
        // Keeps note-ons and note-offs only, so track names, tempo and end-of-track events don't
        // matter here.
        for (const auto& line : midoEvents (file))
            if (line.contains (" note_"))
                notes.add (line);
        juce::StringArray expected;
        for (auto* line : k.notes)
            expected.add (line);
        EXPECT_EQ (notes.joinIntoString ("\n"), expected.joinIntoString ("\n")) << k.file;
    }
}
