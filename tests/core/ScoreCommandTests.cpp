/*
 * Runs the command-line converter inside the test process and checks its exit status, both output
 * streams and the files it leaves. Each test makes its own temporary folder, puts input files
 * there and passes that folder as the working directory, so plain file names in the arguments
 * resolve inside it. Both directions are covered, score text to MIDI and MIDI to score text, and
 * the expected output is built from the same parser, report and writer classes or spelled out in
 * full. Some MIDI inputs are made by a Python script using mido, so they don't depend on the
 * writer under test.
 */
#include "MidiTestSupport.h"
#include "ScoreTestSupport.h"
#include "midifiles/MidiManager.h"
#include "score/ScoreCommand.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"
#include "score/ScoreReport.h"

#include <gtest/gtest.h>

#include <sstream>

namespace brevora
{
namespace
{
    // A fresh directory for one test. The destructor deletes it with everything inside, also when
    // an ASSERT leaves the test early.
    struct Folder
    {
        // Only picks a name that is not yet taken; the constructor below creates the directory.
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brevora_cli_test", "", false);
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    };

    struct Outcome
    {
        int status;
        std::string out, err;
    };

    // Calls the command as a function, with the arguments that would follow the program name.
    // String streams stand in for standard output and standard error, so a test can tell which of
    // the two a message went to.
    Outcome runCommand (const std::vector<const char*>& args, const juce::File& workingDirectory)
    {
        juce::StringArray list;
        for (const auto* a : args)
            list.add (juce::String::fromUTF8 (a));
        std::ostringstream out, err;
        const int status = ScoreCommand::run (list, out, err, workingDirectory);
        return { status, out.str(), err.str() };
    }

    TEST (ScoreCommand, ConvertsEachExampleAndPrintsWhatThePanelWould)
    {
        Folder folder;
        const auto examples = juce::File (BREVORA_EXAMPLES_DIR).findChildFiles (juce::File::findFiles, false, "*.txt");
        // Without this an empty or wrong examples folder would let the loop run zero times and the
        // test pass.
        ASSERT_FALSE (examples.isEmpty());

        for (const auto& example : examples)
        {
            SCOPED_TRACE (example.getFileName());
            const auto path = example.getFullPathName().toStdString();
            // The score is given by its full path while "out.mid" is relative, so the output must
            // land in the temporary folder and not beside the example. Each pass of the loop
            // replaces the previous out.mid.
            const auto result = runCommand ({ path.c_str(), "-o", "out.mid", "--clips" }, folder.dir);
            const auto written = folder.dir.getChildFile ("out.mid");
            ASSERT_EQ (result.status, ScoreCommand::ExitOk) << result.err;
            EXPECT_EQ (result.err, "");

            // The expected report, built from the parts the panel uses.
            ParsedScore score;
            ASSERT_TRUE (ScoreParser().parseScore (example.loadFileAsString(), score));
            // The order matters, since the whole output is compared as one string: summary lines,
            // then the created file, then one line for each clip.
            std::string expected;
            for (const auto& line : ScoreReport::summaryLines (score))
                expected += line.toStdString() + "\n";
            expected += "MIDI file created: " + written.getFullPathName().toStdString() + "\n";

            // The clips as the arrangement's own reader sees the file.
            std::vector<ClipData> viaManager;
            ASSERT_TRUE (MidiManager().loadMidiFile (written, viaManager));
            for (const auto& clip : viaManager)
                expected += ScoreReport::clipLine (clip).toStdString() + "\n";
            EXPECT_EQ (result.out, expected);

            std::vector<ClipData> viaCommand;
            // The command has its own way of reading clips. It must give the same clips as
            // MidiManager, or the printed lines could differ from what the arrangement imports.
            ASSERT_TRUE (ScoreCommand::readArrangementClips (written, viaCommand));
            EXPECT_EQ (viaCommand, viaManager);

            juce::MemoryBlock bytes, expectedBytes;
            written.loadFileAsData (bytes);
            ScoreMidiWriter::writeToMemory (score, expectedBytes);
            // The file on disk must hold exactly the bytes the writer produces in memory for the
            // same score.
            EXPECT_EQ (bytes, expectedBytes);
        }
    }

    TEST (ScoreCommand, WritesNextToTheScoreByDefault)
    {
        Folder folder;
        folder.dir.getChildFile ("song.txt").replaceWithText (test::exampleScore);
        // With no -o the output takes the score's name with the extension .mid, in the score's
        // folder.
        const auto result = runCommand ({ "song.txt" }, folder.dir);
        EXPECT_EQ (result.status, ScoreCommand::ExitOk) << result.err;
        EXPECT_TRUE (folder.dir.getChildFile ("song.mid").existsAsFile());
        EXPECT_EQ (result.out.find ("Clip:"), std::string::npos); // clips only when asked
    }

    // The other way: a MIDI file as score text, which converts back to the
    // same notes at the same places.
    TEST (ScoreCommand, ToScoreWritesAMidiFileAsScoreText)
    {
        Folder folder;
        folder.dir.getChildFile ("song.txt")
            .replaceWithText (test::block ("Viola", "1/8", 1, 3, { "_ _ |C4| - - - |E4| -", "|G4| - - - _ _ _ _" }));
        // The source is written in 1/8 cells, but every note starts and ends on a quarter: C4
        // starts at cell 2 and lasts 4 cells, which is quarter 1 for 2 quarters. The text that
        // comes back below therefore uses 1/4 cells, "_ |C4| - |E4|". The source names no tempo or
        // meter, and the result states 120 and 4/4.
        ASSERT_EQ (runCommand ({ "song.txt" }, folder.dir).status, ScoreCommand::ExitOk);

        const auto toFile = runCommand ({ "--to-score", "song.mid", "-o", "back.txt" }, folder.dir);
        EXPECT_EQ (toFile.status, ScoreCommand::ExitOk) << toFile.err;
        EXPECT_EQ (toFile.out,
                   "Score written: " + folder.dir.getChildFile ("back.txt").getFullPathName().toStdString() + " (1 instruments, 3 bars)\n");
        EXPECT_EQ (toFile.err, "");
        const auto text = folder.dir.getChildFile ("back.txt").loadFileAsString();
        EXPECT_EQ (text,
                   "tempo: 120\ntime_signature: 4/4\ntotal_bars: 3\n\ninstrument: Viola\ncell: 1/4\nstart_bar: 1\nend_bar: 3\nvoices: 1\n"
                   "voice: 1\n_ |C4| - |E4|\n|G4| - _ _\n");

        // Without -o the score text itself goes to standard output, with no "Score written" line
        // mixed in, so it can be piped into a file.
        const auto toOut = runCommand ({ "--to-score", "song.mid" }, folder.dir);
        EXPECT_EQ (toOut.status, ScoreCommand::ExitOk);
        EXPECT_EQ (juce::String (toOut.out), text);

        // A file from elsewhere: its track names and tempo, and what had to change.
        test::runPython (R"(import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.MetaMessage('track_name', name='Lead'), mido.MetaMessage('set_tempo', tempo=500000 * 120 // 90),
      mido.Message('note_on', note=67, velocity=80, time=160), mido.Message('note_off', note=67, time=160)]
f.save(sys.argv[1]))",
                         { folder.dir.getChildFile ("other.mid").getFullPathName() });
        // At 480 ticks per quarter a 1/16 is 120 ticks. The note starts at tick 160, which is
        // nearer to 120 than to 240, and its length of 160 is no whole number of cells. Its
        // velocity is 80, so this one note causes all three NOTE lines. They are remarks on
        // standard error; the status stays ExitOk.
        const auto other = runCommand ({ "--to-score", "other.mid" }, folder.dir);
        EXPECT_EQ (other.status, ScoreCommand::ExitOk);
        // rfind with position 0 can match only at the very start, so this tests for a prefix.
        EXPECT_EQ (other.out.rfind ("tempo: 90\ntime_signature: 4/4\ntotal_bars: 1\n", 0), 0u) << other.out;
        EXPECT_NE (other.out.find ("instrument: Lead\n"), std::string::npos);
        EXPECT_EQ (other.err,
                   "NOTE: 1 note off the 1/16 grid moved to the nearest 1/16\n"
                   "NOTE: 1 note lengthened or shortened to whole 1/16 cells\n"
                   "NOTE: 1 note with a velocity other than 100 written without it (a score plays 100)\n");
    }

    TEST (ScoreCommand, FailuresGoToStandardErrorWithAStatus)
    {
        Folder folder;
        folder.dir.getChildFile ("bad.txt").replaceWithText ("instrument: X\ncell: 1/4\n\nstart_bar: 0\n");
        folder.dir.getChildFile ("rests.txt").replaceWithText (test::block ("A", "1/4", 0, 1, { "_ _ _ _" }));
        folder.dir.getChildFile ("typo.txt").replaceWithText (test::block ("A", "1/4", 0, 1, { "|C4| |X9| |D4| -" }));
        // Bar 600000 starts at tick 600000 * 3840 = 2304000000, past the 2147483647 that the
        // writer accepts.
        folder.dir.getChildFile ("far.txt").replaceWithText (test::block ("A", "1/4", 600000, 600001, { "|C4|" }));
        folder.dir.getChildFile ("empty.txt").replaceWithText ("");
        // Written as raw bytes, because a lone 0xfb followed by "t" is not valid UTF-8 and has to
        // reach the file unchanged. The 18 counts the bytes without the closing zero.
        folder.dir.getChildFile ("latin1.txt").replaceWithData ("instrument: Fl\xfbte\n", 18);
        folder.dir.getChildFile ("bom.txt").replaceWithData ("\xef\xbb\xbf", 3);
        // A score that already ends in .mid, so the default output name is the input itself. It
        // also serves as a file that is not MIDI for --to-score.
        folder.dir.getChildFile ("score.mid").replaceWithText (test::exampleScore);
        // Kept for the check after the loop that no case has overwritten the score.
        const auto scoreText = folder.dir.getChildFile ("score.mid").loadFileAsString();

        struct Case
        {
            const char* what;
            std::vector<const char*> args;
            int status;
            std::string errStart;
        };
        // Wrong arguments give ExitUsage; a proper request that cannot be carried out gives
        // ExitFailed. The cases share one folder and run in order, so a file left by one would be
        // visible to the next.
        const std::vector<Case> cases = {
            { "no score", {}, ScoreCommand::ExitUsage, "Usage: brevora-score" },
            { "an unknown option", { "bad.txt", "--fast" }, ScoreCommand::ExitUsage, "ERROR: Unknown option --fast" },
            { "-o without a name", { "bad.txt", "-o" }, ScoreCommand::ExitUsage, "ERROR: -o needs a file name" },
            { "two scores", { "bad.txt", "rests.txt" }, ScoreCommand::ExitUsage, "ERROR: Only one score at a time" },
            { "a missing file", { "missing.txt" }, ScoreCommand::ExitFailed, "ERROR: Cannot read " },
            { "an empty file", { "empty.txt" }, ScoreCommand::ExitFailed, "ERROR: No text to parse" },
            { "a byte order mark alone", { "bom.txt" }, ScoreCommand::ExitFailed, "ERROR: No text to parse" },
            { "text that is not UTF-8",
              { "latin1.txt" },
              ScoreCommand::ExitFailed,
              "ERROR: " + folder.dir.getChildFile ("latin1.txt").getFullPathName().toStdString() + " is not UTF-8 text" },
            { "a parse failure",
              { "bad.txt" },
              ScoreCommand::ExitFailed,
              "ERROR: Failed to parse score. Check format.\n  Line 3: expected \"start_bar:\" directly after \"cell:\"\n" },
            { "a mistyped note name",
              { "typo.txt" },
              ScoreCommand::ExitFailed,
              "ERROR: Failed to parse score. Check format.\n  Line 7: expected a note name such as C4, F#3 or Bb2 in cell 2, not \"X9\" "
              "(voice 1 of 1 of \"A\")\n" },
            { "times beyond a MIDI file",
              { "far.txt" },
              ScoreCommand::ExitFailed,
              "ERROR: The score cannot be written as MIDI: instrument 1" },
            { "an output over the score", { "score.mid" }, ScoreCommand::ExitFailed, "ERROR: The MIDI file would replace the score" },
            { "a score text given to --to-score", { "--to-score", "rests.txt" }, ScoreCommand::ExitFailed, "ERROR: Failed to read " },
            { "--to-score over its own file",
              { "--to-score", "score.mid", "-o", "score.mid" },
              ScoreCommand::ExitFailed,
              "ERROR: Failed to read " },
            { "clips asked of a score without notes",
              { "rests.txt", "--clips" },
              ScoreCommand::ExitFailed,
              "ERROR: Failed to import MIDI" },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto result = runCommand (c.args, folder.dir);
            EXPECT_EQ (result.status, c.status);
            // Only the start is compared, which leaves the rest of a message, such as a path,
            // free. An error text shorter than errStart fails too.
            EXPECT_EQ (result.err.substr (0, c.errStart.size()), c.errStart) << result.err;
        }
        EXPECT_EQ (folder.dir.getChildFile ("score.mid").loadFileAsString(), scoreText);
        // A score that fails to parse or to fit leaves no output file behind, not even an empty
        // one.
        EXPECT_FALSE (folder.dir.getChildFile ("far.mid").exists());
        EXPECT_FALSE (folder.dir.getChildFile ("bad.mid").exists());
        EXPECT_FALSE (folder.dir.getChildFile ("typo.mid").exists());
    }

    // What a score's header cannot hold is said: every later tempo and meter
    // other than the first, where it lies (in the bars of the first meter). A track name with control
    // characters is written so that the converter reads the score back.
    TEST (ScoreCommand, ToScoreSaysWhatTheHeaderCannotHold)
    {
        Folder folder;
        test::runPython (R"(import sys, mido
f = mido.MidiFile(type=1, ticks_per_beat=480)
c = mido.MidiTrack(); f.tracks.append(c)
c += [mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90), time=0), mido.MetaMessage('time_signature', numerator=3, denominator=4, time=0),
      mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(90), time=480), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(140), time=1440),
      mido.MetaMessage('time_signature', numerator=4, denominator=4, time=0), mido.MetaMessage('set_tempo', tempo=mido.bpm2tempo(70), time=240)]
t = mido.MidiTrack(); f.tracks.append(t)
t += [mido.MetaMessage('track_name', name='Lead\rVoice\t2'), mido.Message('note_on', note=60, velocity=100, time=0),
      mido.Message('note_off', note=60, time=1920)]
f.save(sys.argv[1]))",
                         { folder.dir.getChildFile ("changes.mid").getFullPathName() });
        // At 480 ticks per quarter the second tempo of 90 lies at quarter 1 and changes nothing,
        // so it gets no note. Tempo 140 and the 4/4 meter lie at tick 480 + 1440 = 1920, quarter
        // 4, and tempo 70 at tick 2160, quarter 4.50. Bars are counted in the first meter: in 3/4
        // bar 2 covers quarters 3 to 6, so all three are placed in bar 2.
        const auto result = runCommand ({ "--to-score", "changes.mid", "-o", "changes.txt" }, folder.dir);
        ASSERT_EQ (result.status, ScoreCommand::ExitOk) << result.err;
        EXPECT_EQ (result.err,
                   "NOTE: tempo 140 at quarter 4 (bar 2) not kept: a score has one tempo, 90\n"
                   "NOTE: time signature 4/4 at quarter 4 (bar 2) not kept: the score is written in 3/4\n"
                   "NOTE: tempo 70 at quarter 4.50 (bar 2) not kept: a score has one tempo, 90\n");
        const auto text = folder.dir.getChildFile ("changes.txt").loadFileAsString();
        EXPECT_TRUE (text.startsWith ("tempo: 90\ntime_signature: 3/4\n")) << text;
        // The carriage return and the tab in the track name have each become a space. A carriage
        // return left in place would end the instrument line early and break the score.
        EXPECT_TRUE (text.contains ("\ninstrument: Lead Voice 2\n")) << text;

        // The score it wrote converts.
        const auto back = runCommand ({ "changes.txt", "-o", "again.mid" }, folder.dir);
        EXPECT_EQ (back.status, ScoreCommand::ExitOk) << back.err;
    }
} // namespace
} // namespace brevora
