/*
 * Runs small scores, written as text, through parsing, conversion to clips, MIDI writing, header
 * checking and the writing back to text, and compares the results with tables of expected values.
 * Most score texts are put together from header and block, then parsed. The helpers clipNotes and
 * fileNotes reduce the two outputs of one score to the same "pitch start end" strings in absolute
 * ticks, so a single expected list serves both. Where files are needed, a test makes its own
 * Folder; the tables are constant, so the tests do not depend on the order they run in.
 */
#include "MidiTestSupport.h"
#include "ScoreTestSupport.h"
#include "score/ScoreCheck.h"
#include "score/ScoreClips.h"
#include "score/ScoreCommand.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"
#include "score/ScoreReport.h"
#include "score/ScoreTextWriter.h"

#include <gtest/gtest.h>

#include <sstream>

// Scores in meters other than 4/4: the bars of the conversion, the tempo and
// meter of the file, the check of the header, and the way back to text.
namespace brevora
{
namespace
{
    using test::block;
    using Notes = std::vector<std::string>;

    // A temporary directory that lasts as long as the test's local variable. An ASSERT that fails
    // returns from the test early, and the destructor still removes the directory then. Don't copy
    // a Folder: the copy would delete the same directory when it goes.
    struct Folder
    {
        // This only picks a name not in use yet, so a directory left by another run is not written
        // into. Nothing exists on disk until the constructor creates it.
        juce::File dir =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brevora_meter_test", "", false);
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    };

    ParsedScore parse (const std::string& text) { return test::parseScoreText (text); }

    // "pitch start end" of every note the arrangement receives, at its place
    // in the song, in the order of the clips' notes.
    Notes clipNotes (const ParsedScore& score)
    {
        std::vector<ClipData> clips;
        // An EXPECT because gtest's ASSERT macros can't be used in a function that returns a
        // value. After a failure the loop still runs over whatever clips holds, so the caller's
        // comparison may fail as well.
        EXPECT_EQ (ScoreClips::clipsOf (score, clips), ScoreClips::Result::clips);
        Notes notes;
        for (const auto& clip : clips)
            for (const auto& n : clip.notes)
            {
                // A clip's place is in quarters and a note's start is in ticks from the clip's
                // start, so both are needed for the place in the song. Bar 1 in 7/8 starts at
                // 3360, which is no whole quarter: with startQ 3 the note must carry startTick
                // 480, as 3 * 960 + 480 = 3360.
                const auto start = (int64_t) clip.startQ * TicksPerQuarter + n.startTick;
                notes.push_back (std::to_string (n.pitch) + " " + std::to_string (start) + " " + std::to_string (start + n.lengthTicks));
            }
        return notes;
    }

    // The same from the score's MIDI file, as JUCE's reader pairs the notes.
    Notes fileNotes (const ParsedScore& score)
    {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (ScoreMidiWriter::writeToMemory (score, bytes).wasOk());
        auto midi = test::readMidi (bytes);
        Notes notes;
        for (int t = 0; t < midi.getNumTracks(); ++t)
        {
            // A copy, since the file hands out its tracks as const and updateMatchedPairs changes
            // the sequence. Without that call no note-on would be linked to its note-off.
            juce::MidiMessageSequence seq (*midi.getTrack (t));
            seq.updateMatchedPairs();
            // Note-offs are read through their note-on and not listed themselves. A note-on left
            // without a note-off is skipped, so it shows up as a missing note in the comparison.
            // The notes come out track by track, not in the order of the whole song.
            for (const auto* e : seq)
                if (e->message.isNoteOn() && e->noteOffObject != nullptr)
                    notes.push_back (std::to_string (e->message.getNoteNumber()) + " " +
                                     std::to_string ((int64_t) e->message.getTimeStamp()) + " " +
                                     std::to_string ((int64_t) e->noteOffObject->message.getTimeStamp()));
        }
        return notes;
    }

    std::string header (const char* timeSignature, const char* tempo = nullptr)
    {
        std::string s;
        if (tempo != nullptr)
            s += std::string ("tempo: ") + tempo + "\n";
        if (timeSignature != nullptr)
            s += std::string ("time_signature: ") + timeSignature + "\n";
        return s;
    }

    // One score and the notes it must give. The list is compared with the clips in its written
    // order and with the MIDI file after sorting, so the notes have to be listed clip by clip.
    struct BarCase
    {
        const char* what;
        std::string text;
        Notes notes; // "pitch start end" in ticks, 960 a quarter
    };

    // In the bar lines |C4| starts a note, - holds it and _ is silence. The two numbers given to
    // block are the first bar and the one after the last, counted from 0. A bar is numerator * 4 /
    // denominator quarters, so 7/8 takes 7 * 480 = 3360 ticks. For "3/4 from bar 2" the bar starts
    // at 2 * 2880 = 5760, C4 in the second cell at 6720, and it holds through the third to 8640.
    // In the last case G3 starts at 4800 in a half-note cell, but ends with the bar at 5760.
    const std::vector<BarCase> barCases = {
        { "3/4: three quarter cells to the bar, the second bar at 2880",
          header ("3/4") + block ("A", "1/4", 0, 2, { "|C4| |D4| |E4|", "|F4| - -" }),
          { "60 0 960", "62 960 1920", "64 1920 2880", "65 2880 5760" } },
        { "3/4 from bar 2: the first cell at 5760", header ("3/4") + block ("A", "1/4", 2, 3, { "_ |C4| -" }), { "60 6720 8640" } },
        { "3/4, a bar line of four cells: the fourth falls on the next bar's first, which ends it unheard",
          header ("3/4") + block ("A", "1/4", 0, 2, { "|C4| |D4| |E4| |F4|", "|G4| - -" }),
          { "60 0 960", "62 960 1920", "64 1920 2880", "67 2880 5760" } },
        { "3/4, a bar line of four cells, the next bar holding on: the fourth sounds into it",
          header ("3/4") + block ("A", "1/4", 0, 2, { "_ _ _ |F4|", "- - _" }),
          { "65 2880 4800" } },
        { "3/4, a bar line of two cells: the note holds to the next bar's start",
          header ("3/4") + block ("A", "1/4", 0, 2, { "|C4| -", "|D4| - -" }),
          { "60 0 2880", "62 2880 5760" } },
        { "6/8: six eighth cells, bars of 2880",
          header ("6/8") + block ("A", "1/8", 0, 2, { "|C4| - - |D4| - -", "|E4| _ _ _ _ _" }),
          { "60 0 1440", "62 1440 2880", "64 2880 3360" } },
        { "5/4: five quarter cells, bars of 4800",
          header ("5/4") + block ("A", "1/4", 0, 2, { "|C4| - - - |D4|", "|E4| - - - -" }),
          { "60 0 3840", "62 3840 4800", "64 4800 9600" } },
        { "7/8 in sixteenths: fourteen cells, bars of 3360",
          header ("7/8") + block ("A", "1/16", 0, 2, { "|C4| - - - |D4| - - - |E4| - - - - -", "|F4| - - - - - - - - - - - - _" }),
          { "60 0 960", "62 960 1920", "64 1920 3360", "65 3360 6480" } },
        { "7/8 from bar 3: bar lines inside a quarter (bar 3 starts at 10080, bar 1 at 3360)",
          header ("7/8") + block ("A", "1/8", 1, 4, { "|C4| - - - - - -", "|D4| _ _ _ _ _ _", "_ _ _ _ _ _ |E4|" }),
          { "60 3360 6720", "62 6720 7200", "64 12960 13440" } },
        { "7/8 in quarters: the fourth cell is cut short by the next bar",
          header ("7/8") + block ("A", "1/4", 0, 2, { "|C4| |D4| |E4| |F4|", "|G4| - - -" }),
          { "60 0 960", "62 960 1920", "64 1920 2880", "65 2880 3360", "67 3360 6720" } },
        { "7/8 in quarters, a held fourth cell holds to the next bar's start",
          header ("7/8") + block ("A", "1/4", 0, 2, { "_ _ _ |F4|", "_ |G4| - -" }),
          { "65 2880 3360", "67 4320 6720" } },
        { "no time signature: 4/4 as always",
          block ("A", "1/4", 0, 2, { "|C4| - - |D4|", "|E4| _" }),
          { "60 0 2880", "62 2880 3840", "64 3840 4800" } },
        { "a time signature that names no meter: 4/4",
          header ("5/3") + block ("A", "1/4", 0, 2, { "|C4| - - |D4|", "|E4| _" }),
          { "60 0 2880", "62 2880 3840", "64 3840 4800" } },
        { "two instruments in 3/4 with different cells meet at the bar",
          header ("3/4") + block ("A", "1/8", 0, 2, { "_ _ _ _ _ |C5|", "|D5| - - - - -" }) + block ("B", "1/2", 1, 2, { "|C3| |G3|" }),
          { "72 2400 2880", "74 2880 5760", "48 2880 4800", "55 4800 5760" } },
    };

    // Checks both ways out of a parsed score against the same list, so the clips and the MIDI file
    // can't disagree on where a bar starts.
    TEST (ScoreMeter, NotesLieInTheBarsOfTheScoresMeter)
    {
        for (const auto& c : barCases)
        {
            SCOPED_TRACE (c.what);
            const auto score = parse (c.text);
            EXPECT_EQ (clipNotes (score), c.notes);
            // Tracks and clips need not list the notes in the same order, so both sides are sorted
            // here. The sort is by text and not by time, which is enough because it is the same on
            // both sides. The order within the clips was already checked unsorted above.
            auto inFile = fileNotes (score), expected = c.notes;
            std::sort (inFile.begin(), inFile.end());
            std::sort (expected.begin(), expected.end());
            EXPECT_EQ (inFile, expected);
        }
    }

    // A header and the timing events it must put into the file. An empty list means that neither a
    // tempo nor a meter event may appear.
    struct FileTimingCase
    {
        const char* what;
        std::string header;
        juce::StringArray timing; // the first track's tempo and meter events as mido reads them
    };

    // The tempo is in microseconds a quarter, rounded: 60000000 / 97.5 = 615384.6 gives 615385. It
    // is taken after the limits of 20 and 999 are applied, so 1500 gives 60060 and 5 gives
    // 3000000. The clocks per click are 96 / denominator, one click to the meter's unit: 12 for
    // eighths, 48 for halves. The two events go together: if either tempo or meter differs from
    // 120 and 4/4, both are written.
    const std::vector<FileTimingCase> fileTimingCases = {
        { "3/4 at 90",
          header ("3/4", "90"),
          { "0 0 meta set_tempo tempo=666667",
            "0 0 meta time_signature clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 numerator=3" } },
        { "6/8 at the default tempo",
          header ("6/8"),
          { "0 0 meta set_tempo tempo=500000",
            "0 0 meta time_signature clocks_per_click=12 denominator=8 notated_32nd_notes_per_beat=8 numerator=6" } },
        { "7/8 at 1500, taken to 999",
          header ("7/8", "1500"),
          { "0 0 meta set_tempo tempo=60060",
            "0 0 meta time_signature clocks_per_click=12 denominator=8 notated_32nd_notes_per_beat=8 numerator=7" } },
        { "3/8 at 97.5",
          header ("3/8", "97.5"),
          { "0 0 meta set_tempo tempo=615385",
            "0 0 meta time_signature clocks_per_click=12 denominator=8 notated_32nd_notes_per_beat=8 numerator=3" } },
        { "5/16 at 5, taken to 20",
          header ("5/16", "5"),
          { "0 0 meta set_tempo tempo=3000000",
            "0 0 meta time_signature clocks_per_click=6 denominator=16 notated_32nd_notes_per_beat=8 numerator=5" } },
        { "2/2 at 60",
          header ("2/2", "60"),
          { "0 0 meta set_tempo tempo=1000000",
            "0 0 meta time_signature clocks_per_click=48 denominator=2 notated_32nd_notes_per_beat=8 numerator=2" } },
        { "4/4 at 120 says nothing", header ("4/4", "120"), {} },
        { "4/4 at 96 says its tempo, and its meter with it",
          header ("4/4", "96"),
          { "0 0 meta set_tempo tempo=625000",
            "0 0 meta time_signature clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 numerator=4" } },
        { "no header says nothing", header (nullptr), {} },
        { "an unreadable meter at 120 says nothing", header ("3/5", "120"), {} },
    };

    // Read back by an independent reader: only the first track carries them,
    // at tick 0 after its name; the notes follow as ever.
    TEST (ScoreMeter, TheFileCarriesTheTempoAndMeterAtItsStart)
    {
        Folder folder;
        for (const auto& c : fileTimingCases)
        {
            SCOPED_TRACE (c.what);
            // The same name is used on every pass, so the writer has to replace the previous
            // case's file. Events left over from it would break the exact comparison below.
            const auto file = folder.dir.getChildFile ("timing.mid");
            ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (
                parse (c.header + block ("A", "1/4", 0, 1, { "|C4| _" }) + block ("B", "1/4", 0, 1, { "_ |D4| _" })), file));
            // The two numbers that open an event line are the track and the absolute tick, not the
            // delta time stored in the file: the second track's note starts at 960 and ends at
            // 1920.
            juce::StringArray expected { "type 1 division 960", "0 0 meta track_name name=A" };
            expected.addArray (c.timing);
            // These lines are the same for all the meters, since the cells are quarters
            // throughout. A bar of 3/8 has only 1440 ticks and one of 5/16 only 1200, yet D4 is
            // expected to end at 1920, where the rest in the third cell lies: the last bar line
            // may run past its bar.
            expected.addArray ({ "0 0 note_on channel=0 note=60 velocity=100",
                                 "0 960 note_off channel=0 note=60 velocity=0",
                                 "0 960 meta end_of_track",
                                 "1 0 meta track_name name=B",
                                 "1 960 note_on channel=1 note=62 velocity=100",
                                 "1 1920 note_off channel=1 note=62 velocity=0",
                                 "1 1920 meta end_of_track" });
            EXPECT_EQ (test::midoEvents (file), expected);
        }
    }

    // A header that says 4/4 and 120 changes no byte; any other tempo or meter does.
    TEST (ScoreMeter, AFourFourScoreGivesTheBytesOfOneWithoutAHeader)
    {
        const auto body = block ("A", "1/8", 1, 3, { "|C4| - |D4| _ _ _ |E4| -", "- - - _ |G4| - - -" });
        // The block plain is the reference and is written once. The other is filled again on each
        // pass, so the comparisons hold only if writeToMemory replaces what the block held instead
        // of adding to it.
        juce::MemoryBlock plain, withHeader;
        ASSERT_TRUE (ScoreMidiWriter::writeToMemory (parse (body), plain).wasOk());
        for (const auto* head : { "tempo: 120\ntime_signature: 4/4\n", "time_signature: 4/4\n", "tempo: 120\n" })
        {
            SCOPED_TRACE (head);
            ASSERT_TRUE (ScoreMidiWriter::writeToMemory (parse (head + body), withHeader).wasOk());
            EXPECT_EQ (withHeader, plain);
        }
        // None of these headers moves a note: a bar of 2/2 is 3840 ticks long, just as in 4/4, and
        // a tempo does not change ticks. The bytes can therefore differ only through the tempo and
        // meter events.
        for (const auto* head : { "time_signature: 2/2\n", "tempo: 96\ntime_signature: 4/4\n", "tempo: 97.5\n" })
        {
            SCOPED_TRACE (head);
            ASSERT_TRUE (ScoreMidiWriter::writeToMemory (parse (head + body), withHeader).wasOk());
            EXPECT_NE (withHeader, plain);
        }
    }

    // For a valid row the summary is the whole expected line. For a warning row it is only the
    // beginning, and the test adds the reason and the closing bracket.
    struct HeaderCase
    {
        const char* timeSignatureLine; // nullptr: none
        ScoreCheck::State state;
        const char* summary; // the summary's time signature line
    };

    // A time signature that names no meter converts in 4/4, and both the
    // check and the summary say so; its line is marked as an error's is.
    TEST (ScoreMeter, AnUnreadableTimeSignatureIsToldAndReadAsFourFour)
    {
        // Kept in one place because the check's message and the summary must give the reason in
        // the same words, after the quoted value.
        const char* const why = " is not a time signature (1 to 32 over 2, 4, 8 or 16): the score is read in 4/4";
        // The rows sit on both sides of the limits: 32 beats pass while 33 and 0 do not, and a
        // denominator of 16 passes while 32 does not. Spaces around the value are dropped and
        // those inside it kept, so " 12 / 8 " is shown as "12 / 8". Text after a readable meter
        // makes the whole value unreadable.
        const std::vector<HeaderCase> cases = {
            { nullptr, ScoreCheck::State::valid, "  Time Signature: " },
            { "3/4", ScoreCheck::State::valid, "  Time Signature: 3/4" },
            { " 12 / 8 ", ScoreCheck::State::valid, "  Time Signature: 12 / 8" },
            { "32/16", ScoreCheck::State::valid, "  Time Signature: 32/16" },
            { "5/3", ScoreCheck::State::warning, "  Time Signature: 5/3 (\"5/3\"" },
            { "33/4", ScoreCheck::State::warning, "  Time Signature: 33/4 (\"33/4\"" },
            { "0/4", ScoreCheck::State::warning, "  Time Signature: 0/4 (\"0/4\"" },
            { "3/32", ScoreCheck::State::warning, "  Time Signature: 3/32 (\"3/32\"" },
            { "waltz", ScoreCheck::State::warning, "  Time Signature: waltz (\"waltz\"" },
            { "3/4 x", ScoreCheck::State::warning, "  Time Signature: 3/4 x (\"3/4 x\"" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.timeSignatureLine != nullptr ? c.timeSignatureLine : "(none)");
            const auto text = "tempo: 100\n" + header (c.timeSignatureLine) + block ("A", "1/4", 0, 2, { "|C4|", "|D4|" });
            const auto check = ScoreCheck::of (juce::String (text));
            EXPECT_EQ (check.state, c.state);
            const auto score = parse (text);
            const auto summary = ScoreReport::summaryLines (score)[2];
            if (c.state == ScoreCheck::State::valid)
            {
                EXPECT_EQ (check.message, "Valid score: 1 instrument, 2 bars");
                EXPECT_EQ (check.line, 0);
                EXPECT_EQ (summary, c.summary);
                continue;
            }
            const auto quotedValue = "\"" + juce::String (c.timeSignatureLine).trim() + "\"";
            EXPECT_EQ (check.message, "Valid score: 1 instrument, 2 bars; line 2: " + quotedValue + why);
            EXPECT_EQ (check.line, 2);
            EXPECT_EQ (check.lineRange, ScoreCheck::rangeOfLine (juce::String (text), 2));
            EXPECT_EQ (summary, juce::String (c.summary) + why + ")");
            // Only the meter falls back, here to the default TimeSignature; the tempo of 100 stays
            // as written.
            EXPECT_EQ (score.timing(), SongTiming (TimeSignature {}, 100.0));
            // Shows that the bars really are those of 4/4: each bar line has a single quarter
            // cell, and its note holds to the end of the bar, 3840 ticks on.
            EXPECT_EQ (fileNotes (score), (Notes { "60 0 3840", "62 3840 7680" }));
        }
    }

    // Scores as the writer writes them: text -> song -> text gives the same
    // text, meter, tempo and notes, in the panel's way (the score's clips and
    // timing) and in the command line's (its MIDI file and --to-score).
    const std::vector<std::pair<const char*, std::string>> roundTrips = {
        { "3/4 at 90",
          "tempo: 90\ntime_signature: 3/4\ntotal_bars: 3\n"
          "\ninstrument: Violino\ncell: 1/8\nstart_bar: 0\nend_bar: 3\nvoices: 1\nvoice: 1\n"
          "|E5| - - |G5| - |F5|\n- - |E5| - |D5| -\n|C5| - - - _ _\n"
          "\ninstrument: Violoncello\ncell: 1/4\nstart_bar: 1\nend_bar: 3\nvoices: 2\nvoice: 1\n|G3| _ _\n|C4| - -\nvoice: 2\n|G2| - -\n"
          "|C3| - _\n" },
        { "7/8 at 132, bars starting inside quarters",
          "tempo: 132\ntime_signature: 7/8\ntotal_bars: 4\n"
          "\ninstrument: Flauto\ncell: 1/8\nstart_bar: 1\nend_bar: 4\nvoices: 1\nvoice: 1\n"
          "|C5| - |D5| - |E5| - -\n_ _ _ _ _ _ |G5|\n- - |E5| |D5| |C5| - _\n"
          "\ninstrument: Piano\ncell: 1/16\nstart_bar: 0\nend_bar: 1\nvoices: 1\nvoice: 1\n|C3| - - - - - - - - - - - - |G2|\n" },
        { "6/8 at 97.5",
          "tempo: 97.5\ntime_signature: 6/8\ntotal_bars: 2\n"
          "\ninstrument: Oboe\ncell: 1/8\nstart_bar: 0\nend_bar: 2\nvoices: 1\nvoice: 1\n|A4| - |B4| |C5| - |D5|\n|E5| - - _ _ _\n" },
        { "5/4 at 60",
          "tempo: 60\ntime_signature: 5/4\ntotal_bars: 2\n"
          "\ninstrument: Arpa\ncell: 1/4\nstart_bar: 0\nend_bar: 2\nvoices: 1\nvoice: 1\n|C4| - - |G4| -\n- |E4| - - _\n" },
        { "4/4 at 120, as always",
          "tempo: 120\ntime_signature: 4/4\ntotal_bars: 2\n"
          "\ninstrument: Tuba\ncell: 1/2\nstart_bar: 0\nend_bar: 2\nvoices: 1\nvoice: 1\n|C2| |G1|\n- _\n" },
    };

    // The panel's way in memory, with no MIDI file in between. The text has to match to the
    // character, so a new entry in roundTrips must already use the cell sizes and layout the
    // writer chooses. The piano in 7/8 needs sixteenths, for example: its G2 starts at 13 * 240 =
    // 3120, which no eighth cell reaches.
    TEST (ScoreMeter, CopyAsScoreGivesTheSongsMeterTempoAndNotesBack)
    {
        for (const auto& [what, text] : roundTrips)
        {
            SCOPED_TRACE (what);
            const auto score = parse (text);
            std::vector<ClipData> clips;
            ASSERT_EQ (ScoreClips::clipsOf (score, clips), ScoreClips::Result::clips);
            juce::StringArray names;
            for (const auto& instrument : score.instruments)
                names.add (instrument.name);
            std::vector<ClipRecord> records (clips.begin(), clips.end());
            // The timing comes from the parsed score and is handed over separately from the clips.
            // The names are in the order of the score's instruments.
            const auto written = ScoreTextWriter::write (records, names, score.timing(), (int) score.instruments.size());
            EXPECT_EQ (written.text, juce::String (text));
            // The writer must have nothing to report for a score in its own form; if it does, the
            // entries are printed with the failure.
            EXPECT_TRUE (written.changes.isEmpty()) << written.changes.joinIntoString ("\n");
            // Parses the written text once more and compares ticks. If the text above differs,
            // this tells whether the music changed or only the way it is written.
            EXPECT_EQ (clipNotes (parse (written.text.toStdString())), clipNotes (score));
        }
    }

    // The command line's way: the song passes through a MIDI file on disk, so tempo, meter, names
    // and voices have to be recovered from its events alone.
    TEST (ScoreMeter, ToScoreGivesTheFilesMeterTempoAndNotesBack)
    {
        Folder folder;
        for (const auto& [what, text] : roundTrips)
        {
            SCOPED_TRACE (what);
            folder.dir.getChildFile ("song.txt").replaceWithText (juce::String (text));
            // New streams on each pass, because they would otherwise gather the output of the
            // earlier cases. The file names below are relative to the folder passed as the last
            // argument.
            std::ostringstream out, err, backOut, backErr;
            ASSERT_EQ (ScoreCommand::run ({ "song.txt", "-o", "song.mid" }, out, err, folder.dir), ScoreCommand::ExitOk) << err.str();
            ASSERT_EQ (ScoreCommand::run ({ "--to-score", "song.mid" }, backOut, backErr, folder.dir), ScoreCommand::ExitOk)
                << backErr.str();
            EXPECT_EQ (backOut.str(), text);
            // A clean exit is not enough: a note about something not kept would appear here.
            EXPECT_EQ (backErr.str(), "");
        }
    }

    // A file from elsewhere: its first meter and tempo make the header, the
    // bars are cut by that meter, and later changes are told in its bars.
    TEST (ScoreMeter, ToScoreTakesTheFirstMeterAndTempoOfAFile)
    {
        Folder folder;
        // The times in mido messages are deltas, at 480 ticks a quarter. The first note starts at
        // 720, one and a half quarters in, and so falls on the fourth eighth of bar 0; it lasts
        // three eighths. The second starts at 1440 and fills bar 1. The change to 9/8 comes at
        // 2880 / 480 = quarter 6, just where the last note ends.
        test::runPython (R"(import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
c = mido.MidiTrack(); f.tracks.append(c)
c += [mido.MetaMessage('time_signature', numerator=6, denominator=8, time=0), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(75), time=0),
      mido.MetaMessage('time_signature', numerator=9, denominator=8, time=2880)]
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.MetaMessage('track_name', name='Corno'), mido.Message('note_on', note=67, velocity=100, time=720),
      mido.Message('note_off', note=67, time=720), mido.Message('note_on', note=64, velocity=100, time=0),
      mido.Message('note_off', note=64, time=1440)]
f.save(sys.argv[1]))",
                         { folder.dir.getChildFile ("six.mid").getFullPathName() });
        std::ostringstream out, err;
        ASSERT_EQ (ScoreCommand::run ({ "--to-score", "six.mid" }, out, err, folder.dir), ScoreCommand::ExitOk) << err.str();
        // The conductor track is an instrument of its own, empty.
        EXPECT_EQ (out.str(),
                   "tempo: 75\ntime_signature: 6/8\ntotal_bars: 2\n"
                   "\ninstrument: Piano\ncell: 1/4\nstart_bar: 0\nend_bar: 0\nvoices: 0\n"
                   "\ninstrument: Corno\ncell: 1/8\nstart_bar: 0\nend_bar: 2\nvoices: 1\nvoice: 1\n"
                   "_ _ _ |G4| - -\n|E4| - - - - -\n");
        // A 6/8 bar has three quarters, so quarter 6 begins the third bar. The message counts bars
        // from 1, whereas start_bar and end_bar in the score count from 0.
        EXPECT_EQ (err.str(), "NOTE: time signature 9/8 at quarter 6 (bar 3) not kept: the score is written in 6/8\n");
    }

    // The waltz example: three instruments in 3/4 at 90. The bass sounds on
    // each bar's first beat, the file says 3/4 at 90 to mido, and the song it
    // gives is written back as the very text.
    TEST (ScoreMeter, TheWaltzExampleConvertsInThreeFour)
    {
        const auto example = juce::File (BREVORA_EXAMPLES_DIR).getChildFile ("waltz.txt");
        const auto text = example.loadFileAsString();
        const auto score = parse (text.toStdString());
        EXPECT_EQ (score.timing(), SongTiming ({ 3, 4 }, 90.0));

        std::vector<ClipData> clips;
        ASSERT_EQ (ScoreClips::clipsOf (score, clips), ScoreClips::Result::clips);
        // An ASSERT, as the index below would otherwise read past the end if a clip were missing.
        ASSERT_EQ (clips.size(), 3u);
        const auto& bass = clips[2];
        ASSERT_EQ (bass.notes.size(), 8u);
        // A 3/4 bar is 2880 ticks, so note i has to start at i * 2880; the eighth and last one at
        // 7 * 2880 = 20160.
        for (size_t i = 0; i < bass.notes.size(); ++i)
            EXPECT_EQ ((int64_t) bass.startQ * TicksPerQuarter + bass.notes[i].startTick, (int64_t) i * 2880) << "bar " << i;

        Folder folder;
        const auto file = folder.dir.getChildFile ("waltz.mid");
        ASSERT_TRUE (ScoreMidiWriter::writeMidiFile (score, file));
        const auto events = test::midoEvents (file);
        ASSERT_GE (events.size(), 4);
        // Skips the line with the file's type and division and takes the next three. The size
        // check above makes sure they exist.
        EXPECT_EQ (
            juce::StringArray (events.begin() + 1, 3),
            (juce::StringArray { "0 0 meta track_name name=Violino",
                                 "0 0 meta set_tempo tempo=666667",
                                 "0 0 meta time_signature clocks_per_click=24 denominator=4 notated_32nd_notes_per_beat=8 numerator=3" }));

        juce::StringArray names;
        for (const auto& instrument : score.instruments)
            names.add (instrument.name);
        const std::vector<ClipRecord> records (clips.begin(), clips.end());
        // The example file itself must stay in the writer's form: a change to its layout or cell
        // sizes fails here even if the music remains the same.
        EXPECT_EQ (ScoreTextWriter::write (records, names, score.timing(), 3).text, text);
    }
} // namespace
} // namespace brevora
