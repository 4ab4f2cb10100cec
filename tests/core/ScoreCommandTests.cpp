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
    struct Folder
    {
        juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brevora_cli_test", "", false);
        Folder() { dir.createDirectory(); }
        ~Folder() { dir.deleteRecursively(); }
    };

    struct Outcome
    {
        int status;
        std::string out, err;
    };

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
        ASSERT_FALSE (examples.isEmpty());

        for (const auto& example : examples)
        {
            SCOPED_TRACE (example.getFileName());
            const auto path = example.getFullPathName().toStdString();
            const auto result = runCommand ({ path.c_str(), "-o", "out.mid", "--clips" }, folder.dir);
            const auto written = folder.dir.getChildFile ("out.mid");
            ASSERT_EQ (result.status, ScoreCommand::ExitOk) << result.err;
            EXPECT_EQ (result.err, "");

            // The expected report, built from the parts the panel uses.
            ParsedScore score;
            ASSERT_TRUE (ScoreParser().parseScore (example.loadFileAsString(), score));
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
            ASSERT_TRUE (ScoreCommand::readArrangementClips (written, viaCommand));
            EXPECT_EQ (viaCommand, viaManager);

            juce::MemoryBlock bytes, expectedBytes;
            written.loadFileAsData (bytes);
            ScoreMidiWriter::writeToMemory (score, expectedBytes);
            EXPECT_EQ (bytes, expectedBytes);
        }
    }

    TEST (ScoreCommand, WritesNextToTheScoreByDefault)
    {
        Folder folder;
        folder.dir.getChildFile ("song.txt").replaceWithText (test::exampleScore);
        const auto result = runCommand ({ "song.txt" }, folder.dir);
        EXPECT_EQ (result.status, ScoreCommand::ExitOk) << result.err;
        EXPECT_TRUE (folder.dir.getChildFile ("song.mid").existsAsFile());
        EXPECT_EQ (result.out.find ("Clip:"), std::string::npos); // clips only when asked
    }

    TEST (ScoreCommand, FailuresGoToStandardErrorWithAStatus)
    {
        Folder folder;
        folder.dir.getChildFile ("bad.txt").replaceWithText ("instrument: X\ncell: 1/4\n\nstart_bar: 0\n");
        folder.dir.getChildFile ("rests.txt").replaceWithText (test::block ("A", "1/4", 0, 1, { "_ _ _ _" }));
        folder.dir.getChildFile ("far.txt").replaceWithText (test::block ("A", "1/4", 600000, 600001, { "|C4|" }));
        folder.dir.getChildFile ("empty.txt").replaceWithText ("");
        folder.dir.getChildFile ("latin1.txt").replaceWithData ("instrument: Fl\xfbte\n", 18);
        folder.dir.getChildFile ("bom.txt").replaceWithData ("\xef\xbb\xbf", 3);
        folder.dir.getChildFile ("score.mid").replaceWithText (test::exampleScore);
        const auto scoreText = folder.dir.getChildFile ("score.mid").loadFileAsString();

        struct Case
        {
            const char* what;
            std::vector<const char*> args;
            int status;
            std::string errStart;
        };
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
            { "times beyond a MIDI file",
              { "far.txt" },
              ScoreCommand::ExitFailed,
              "ERROR: The score cannot be written as MIDI: instrument 1" },
            { "an output over the score", { "score.mid" }, ScoreCommand::ExitFailed, "ERROR: The MIDI file would replace the score" },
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
            EXPECT_EQ (result.err.substr (0, c.errStart.size()), c.errStart) << result.err;
        }
        EXPECT_EQ (folder.dir.getChildFile ("score.mid").loadFileAsString(), scoreText);
        EXPECT_FALSE (folder.dir.getChildFile ("far.mid").exists());
        EXPECT_FALSE (folder.dir.getChildFile ("bad.mid").exists());
    }
} // namespace
} // namespace brevora
