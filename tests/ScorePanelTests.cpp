/*
 * Drives the score panel inside a complete editor and checks what a user would see: log lines,
 * clips, tracks, timing, error marks and copied text. The fixture redirects the temporary folder,
 * then builds an editor harness, and the tests press buttons by calling their onClick handlers.
 * Most conversion tests go through convert(), which pastes a text and returns just the log lines
 * that run added, so the panel's log is the state the checks build on. Live checking of typed text
 * answers asynchronously, so those tests pump the message loop through awaitCheck() before they
 * look at the result.
 */
#include "EditorTestSupport.h"
#include "ScoreTestSupport.h"
#include "scorepanel/ScorePanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace brevora
{
namespace
{
    using test::arrangementOf;
    using test::block;
    using test::filesOf;
    using test::headersOf;
    using test::messagesOf;
    using test::parts;
    using test::probe;
    using test::rollsOf;
    using test::scorePanelOf;
    using test::toolbarOf;
    using test::transportOf;
    using Lines = std::vector<std::string>;

    // The panel of an open editor, with the temporary folder pointed at a
    // folder of the test's own so that the conversions' files can be counted.
    struct ScorePanelTest : ::testing::Test
    {
        // Initialised before the constructor body changes TMPDIR, so the folder is created under
        // the temporary folder that was in force before. The unused name keeps leftovers of
        // another run from being counted by scoreFiles().
        juce::File temp =
            juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("brevora_panel_test", "", false);
        std::string previousTmpDir;
        // Keeps "TMPDIR was not set" apart from "TMPDIR was set to an empty text": the destructor
        // unsets the variable in the first case and restores the text in the second.
        bool hadTmpDir = false;
        std::unique_ptr<test::EditorHarness> harness;

        ScorePanelTest()
        {
            temp.createDirectory();
            // The value is copied into a std::string here because the pointer from getenv may no
            // longer be valid once setenv replaces the variable below.
            if (const char* t = std::getenv ("TMPDIR"))
            {
                hadTmpDir = true;
                previousTmpDir = t;
            }
            setenv ("TMPDIR", temp.getFullPathName().toRawUTF8(), 1);
            // Built last, so that everything the editor does already sees the redirected folder.
            harness = std::make_unique<test::EditorHarness>();
        }

        ~ScorePanelTest() override
        {
            // The editor goes first, while its folder and TMPDIR still stand. The environment
            // belongs to the whole process, so it has to be put back for the tests that run
            // afterwards.
            harness.reset();
            if (hadTmpDir)
                setenv ("TMPDIR", previousTmpDir.c_str(), 1);
            else
                unsetenv ("TMPDIR");
            temp.deleteRecursively();
        }

        BrevoraVSTEditor& editor() { return *harness->editor; }
        // Looked up on each call, not stored, because a test may replace the harness and with it
        // the editor and its panel.
        ScorePanel& panel() { return *parts (editor()).scorePanel; }

        // Splits the log text into lines. An empty log gives no lines at all, which is why the
        // count starts from zero again after "Clear".
        Lines log()
        {
            Lines lines;
            for (const auto& l : juce::StringArray::fromLines (panel().logEditor.getText()))
                lines.push_back (l.toStdString());
            return lines;
        }

        // Pastes the text and presses "Convert to MIDI"; returns the lines it added.
        Lines convert (const std::string& text)
        {
            // Remembers how long the log was, so that only the lines after that point are
            // returned. This relies on a conversion appending to the log: if it shortened the log,
            // the range built below would start past its end.
            const auto before = log().size();
            panel().inputEditor.setText (juce::String::fromUTF8 (text.data(), (int) text.size()));
            // Calling the handler directly runs the conversion before the next statement, so no
            // message loop is needed before the log is read again.
            panel().convertButton.onClick();
            const auto after = log();
            return { after.begin() + (ptrdiff_t) before, after.end() };
        }

        // Names of the MIDI files the conversions left directly in the test's folder, without
        // looking into subfolders. They are sorted because a directory search promises no order.
        std::vector<std::string> scoreFiles() const
        {
            std::vector<std::string> names;
            for (const auto& f : temp.findChildFiles (juce::File::findFiles, false, "parsed_score_*.mid"))
                names.push_back (f.getFileName().toStdString());
            std::sort (names.begin(), names.end());
            return names;
        }

        std::vector<test::EditorHarness::Clip> arrangement() { return harness->arrangement(); }
    };

    // These two lines are in the log before any conversion, so the tests that count the whole log
    // add them: an empty conversion in a new panel gives 2 + 1 = 3 lines.
    const Lines openingLines = { "=== MIDI Score Parser ===", "Paste orchestral score in the text format, then click 'Convert to MIDI'" };

    // The lines of a successful conversion, with the file line checked apart.
    Lines withoutFileLine (Lines lines, std::string& fileLine)
    {
        // The file name differs from run to run, so the line is handed out through fileLine and a
        // fixed text takes its place; the rest can then be compared as a whole. Without such a
        // line, fileLine stays as the caller passed it.
        for (auto it = lines.begin(); it != lines.end(); ++it)
            if (it->rfind ("MIDI file created: ", 0) == 0)
            {
                fileLine = *it;
                *it = "MIDI file created: <file>";
            }
        return lines;
    }

    TEST_F (ScorePanelTest, StartsWithTheTwoOpeningLinesAndAnEmptyField)
    {
        EXPECT_EQ (log(), openingLines);
        EXPECT_TRUE (panel().inputEditor.isEmpty());
        EXPECT_EQ (panel().inputEditor.getTextToShowWhenEmpty(), "Paste orchestral score here...");
        EXPECT_EQ (panel().convertButton.getButtonText(), "Convert to MIDI");
        EXPECT_EQ (panel().clearButton.getButtonText(), "Clear");
        EXPECT_TRUE (panel().logEditor.isReadOnly());
        EXPECT_TRUE (panel().inputEditor.isMultiLine());
        EXPECT_TRUE (panel().inputEditor.getReturnKeyStartsNewLine());
    }

    TEST_F (ScorePanelTest, ConvertsTheExampleAndLogsEachStep)
    {
        arrangementOf (editor()).addClip (2, 8, 4); // replaced by the score
        const auto added = convert (test::exampleScore);

        std::string fileLine;
        // The order of the lines is part of the check: the note about the replaced clip comes
        // after the clip lines and just before the final success line.
        EXPECT_EQ (withoutFileLine (added, fileLine),
                   (Lines { "Parsing score...",
                            "Score parsed successfully:",
                            "  Tempo: 96",
                            "  Time Signature: 4/4",
                            "  Total Bars: 2",
                            "  Instruments: 1",
                            "Converting to MIDI...",
                            "MIDI file created: <file>",
                            "Loading into VST...",
                            "Creating clips from loaded data:",
                            "  Clip: track=1, start=0, length=8, notes=6",
                            "NOTE: The score replaced the arrangement's 1 clip; Undo (Ctrl+Z) brings them back",
                            "SUCCESS: Score loaded into VST (1 clips, 1 tracks)" }));

        const auto files = scoreFiles();
        // An assertion, not an expectation, because files[0] is read next.
        ASSERT_EQ (files.size(), 1u);
        EXPECT_EQ (fileLine, "MIDI file created: " + temp.getChildFile (files[0]).getFullPathName().toStdString());

        // One clip on track 1 at quarter 0, 8 quarters long, with the six notes.
        ASSERT_EQ (arrangement(), (std::vector<test::EditorHarness::Clip> { { 1, 0, 8 } }));
        // A copy of the notes is sorted by start and then pitch, so the check does not depend on
        // the order in which the import stored them.
        auto notes = parts (editor()).clips[0]->notes();
        std::sort (notes.begin(),
                   notes.end(),
                   [] (auto& a, auto& b) { return std::tie (a.startTick, a.pitch) < std::tie (b.startTick, b.pitch); });
        // The fields are pitch, start, length and velocity, with 960 ticks to a quarter. The
        // second bar starts at 4 * 960 = 3840, and the last note ends at 5760 + 1920 = 7680 ticks,
        // which is the clip's length of 8 quarters.
        EXPECT_EQ (notes,
                   (std::vector<MidiNote> { { 60, 0, 3840, 100 },
                                            { 72, 0, 1920, 100 },
                                            { 76, 1920, 1920, 100 },
                                            { 55, 3840, 2880, 100 },
                                            { 79, 3840, 960, 100 },
                                            { 67, 5760, 1920, 100 } }));
        EXPECT_EQ (parts (editor()).tracks.size(), 4u);
        EXPECT_EQ (harness->published().size(), 1u);                   // the audio thread has the new arrangement
        EXPECT_EQ (panel().inputEditor.getText(), test::exampleScore); // the text stays

        // The import is one step of the history.
        ASSERT_TRUE (arrangementOf (editor()).undo());
        EXPECT_EQ (arrangement(), (std::vector<test::EditorHarness::Clip> { { 2, 8, 4 } }));
        ASSERT_TRUE (arrangementOf (editor()).redo());
        EXPECT_EQ (arrangement(), (std::vector<test::EditorHarness::Clip> { { 1, 0, 8 } }));
    }

    TEST_F (ScorePanelTest, AnEmptyFieldAddsOneErrorLine)
    {
        EXPECT_EQ (convert (""), (Lines { "ERROR: No text to parse" }));
        EXPECT_EQ (log().size(), 3u);
    }

    TEST_F (ScorePanelTest, ClearEmptiesBothFieldsForGood)
    {
        convert (test::exampleScore);
        panel().clearButton.onClick();
        EXPECT_TRUE (panel().inputEditor.isEmpty());
        EXPECT_TRUE (panel().logEditor.isEmpty());

        // Presses the button without setting a text, since convert() would fill the field itself.
        // The log holds just the error line, which shows that neither the opening lines nor the
        // old score text came back.
        panel().convertButton.onClick();
        EXPECT_EQ (log(), (Lines { "ERROR: No text to parse" }));
    }

    TEST_F (ScorePanelTest, ConvertingTwiceGivesTheSameArrangementAndASecondFile)
    {
        const auto first = convert (test::exampleScore);
        const auto clipsAfterFirst = arrangement();
        // Taken as a copy before the second conversion, which replaces the clips these notes
        // belong to.
        const auto notesAfterFirst = parts (editor()).clips[0]->notes();
        const auto second = convert (test::exampleScore);

        // The second says what it replaced, and that Undo brings it back.
        std::string firstFile, secondFile;
        // The first run met an empty arrangement and so has no note about replaced clips. The
        // second run's lines are expected to be the same apart from that note, inserted before the
        // last line.
        auto expectedSecond = withoutFileLine (first, firstFile);
        expectedSecond.insert (expectedSecond.end() - 1,
                               "NOTE: The score replaced the arrangement's 1 clip; Undo (Ctrl+Z) brings them back");
        EXPECT_EQ (withoutFileLine (second, secondFile), expectedSecond);
        EXPECT_NE (firstFile, secondFile);
        EXPECT_EQ (scoreFiles().size(), 2u);
        EXPECT_EQ (arrangement(), clipsAfterFirst);
        EXPECT_EQ (parts (editor()).clips[0]->notes(), notesAfterFirst);
        // Nothing was removed from the log in between: it holds the opening lines followed by the
        // lines of both runs.
        EXPECT_EQ (log().size(), openingLines.size() + first.size() + second.size());
    }

    TEST_F (ScorePanelTest, FailuresEndWithAnErrorLineAndLeaveTheArrangementAlone)
    {
        struct Case
        {
            const char* what;
            std::string text;
            Lines tail; // the last lines the conversion adds
        };
        const std::vector<Case> cases = {
            { "a parse failure names the line and what was expected there",
              "tempo: 90\ninstrument: X\ncell: 1/4\n\nstart_bar: 0\n",
              { "Parsing score...",
                "ERROR: Failed to parse score. Check format.",
                "  Line 4: expected \"start_bar:\" directly after \"cell:\"" } },
            { "text made only of spaces is not empty but fails to parse",
              "   \n  ",
              { "Parsing score...",
                "ERROR: Failed to parse score. Check format.",
                "  Line 1 (end of text): expected a \"total_bars:\" or \"instrument:\" line" } },
            { "a voice that ends early at the end of the text",
              block ("A", "1/4", 0, 2, { "|C4|" }),
              { "Parsing score...",
                "ERROR: Failed to parse score. Check format.",
                "  Line 7 (end of text): expected bar line 2 of 2 (end_bar - start_bar) (voice 1 of 1 of \"A\")" } },
            { "times beyond a MIDI file",
              block ("A", "1/4", 600000, 600001, { "|C4|" }),
              { "Converting to MIDI...",
                "ERROR: The score cannot be written as MIDI: instrument 1 (\"A\") reaches tick 2304000000; a MIDI file holds times up to "
                "tick 2147483647" } },
            { "a mistyped note name",
              block ("A", "1/4", 0, 1, { "_ |X1| - _" }),
              { "Parsing score...",
                "ERROR: Failed to parse score. Check format.",
                "  Line 7: expected a note name such as C4, F#3 or Bb2 in cell 2, not \"X1\" (voice 1 of 1 of \"A\")" } },
            { "a score without notes", block ("A", "1/4", 0, 1, { "_ _ - _" }), { "Loading into VST...", "ERROR: Failed to import MIDI" } },
        };

        // Placed once, before the loop: since no failure may touch the arrangement, the same clip
        // has to survive all the cases one after another.
        arrangementOf (editor()).addClip (2, 8, 4);
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto added = convert (c.text);
            // Guards the iterator arithmetic below, which would step before the first line if the
            // conversion added fewer lines than the tail has.
            ASSERT_GE (added.size(), c.tail.size());
            EXPECT_EQ (Lines (added.end() - (ptrdiff_t) c.tail.size(), added.end()), c.tail);
            EXPECT_EQ (arrangement(), (std::vector<test::EditorHarness::Clip> { { 2, 8, 4 } }));
        }
        // Only the score without notes got as far as writing a file.
        EXPECT_EQ (scoreFiles().size(), 1u);
    }

    TEST_F (ScorePanelTest, AScoreWithoutHeaderLinesReportsTheStartingValues)
    {
        const auto added = convert (block ("A", "1/4", 0, 1, { "|C4|" }));
        ASSERT_GE (added.size(), 6u);
        // Skips "Parsing score..." and takes the five lines of the summary. Without header lines
        // the tempo shows 120, the time signature is blank and the bar total is 0, although the
        // block itself spans one bar.
        EXPECT_EQ (Lines (added.begin() + 1, added.begin() + 6),
                   (Lines { "Score parsed successfully:", "  Tempo: 120", "  Time Signature: ", "  Total Bars: 0", "  Instruments: 1" }));
    }

    // Each instrument's clip lies where its music does: at the quarter of its
    // first note, on the instrument's track; what the editor cannot show is
    // said in the log, not loaded out of sight.
    TEST_F (ScorePanelTest, ClipsLandOnTheInstrumentsTracks)
    {
        struct Case
        {
            const char* what;
            std::string text;
            std::vector<test::EditorHarness::Clip> clips;
            // Counted from the song's start, not the clip's, so a clip that starts too early with
            // its notes shifted to match would still pass here; the clips field pins the bounds.
            std::vector<int> firstNoteTicks; // of each clip, from the song's start
            // A single line is compared with the last line of the log. Several lines are searched
            // for as one run, because warnings are written before the clip lines.
            Lines tail;                      // the log's last lines
            size_t tracks;
        };

        // Seventeen instruments of one bar each, one more than the editor's 16 tracks.
        std::string seventeen;
        for (int i = 1; i <= 17; ++i)
            seventeen += block ("I" + std::to_string (i), "1/4", 0, 1, { "|C4| - - -" });
        // Forty lines of one bar each, passed to block() as the music of a single voice. In 4/4
        // they last 40 * 4 = 160 quarters.
        std::string forty;
        for (int i = 0; i < 40; ++i)
            forty += "|C4| - - -\n";

        // Clips are track, start and length in quarters. A rest in bar 4 puts the entry at 4 * 4 +
        // 1 = 17, and an eighth-note offset shows as tick 480 inside a clip that still starts at
        // quarter 0. In the last case the clip runs from 980 * 4 = 3920 to 999 * 4 = 3996, so 76
        // quarters remain: 19 of the 40 notes fit and 21 are left out. The order matters, since
        // the cases share one editor and added tracks stay.
        const std::vector<Case> cases = {
            { "two instruments in a four-track editor add no track; an off-beat entry keeps its place",
              block ("A", "1/4", 0, 1, { "|C4|" }) + block ("B", "1/8", 0, 1, { "- |E4| - -" }),
              { { 1, 0, 4 }, { 2, 0, 4 } },
              { 0, 480 },
              { "SUCCESS: Score loaded into VST (2 clips, 2 tracks)" },
              4 },
            { "an empty instrument leaves its track without a clip",
              block ("A", "1/4", 0, 1, { "|C4|" }) + block ("Silent", "1/4", 0, 1, { "_" }) + block ("C", "1/4", 0, 1, { "|G4| - - -" }),
              { { 1, 0, 4 }, { 3, 0, 4 } },
              { 0, 0 },
              { "SUCCESS: Score loaded into VST (2 clips, 3 tracks)" },
              4 },
            { "a late start bar and a leading rest keep the entry in bar 4",
              block ("A", "1/4", 4, 5, { "_ |C4| - _" }),
              { { 1, 17, 2 } },
              { 17 * 960 },
              { "SUCCESS: Score loaded into VST (1 clips, 1 tracks)" },
              4 },
            { "17 instruments: the 17th is reported, not stacked on track 16",
              seventeen,
              []
              {
                  std::vector<test::EditorHarness::Clip> c;
                  for (int i = 1; i <= 16; ++i)
                      c.push_back ({ i, 0, 4 });
                  return c;
              }(),
              std::vector<int> (16, 0),
              { "WARNING: 1 clip on tracks above 16 left out (1 note): the editor has 16 tracks.", "Creating clips from loaded data:" },
              16 },
            { "a score longer than 33 bars loads whole: the timeline grows",
              block ("A", "1/4", 0, 40, { forty }) + block ("Late", "1/4", 34, 35, { "|C4|" }),
              { { 1, 0, 160 }, { 2, 136, 4 } },
              { 0, 136 * 960 },
              { "SUCCESS: Score loaded into VST (2 clips, 2 tracks)" },
              16 }, // the tracks the case before added stay
            { "a score longer than the timeline's 999 bars is cut at its end, and says so",
              block ("A", "1/4", 980, 1020, { forty }) + block ("Late", "1/4", 1000, 1001, { "|C4|" }),
              { { 1, 3920, 76 } },
              { 3920 * 960 },
              { "WARNING: 1 clip starting after the timeline's end (bar 999) left out (1 note).",
                "WARNING: 1 clip cut at the timeline's end (bar 999): 21 notes after it left out, 0 notes shortened to end there.",
                "Creating clips from loaded data:" },
              16 },
        };

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const auto added = convert (c.text);
            ASSERT_FALSE (added.empty());
            EXPECT_EQ (arrangement(), c.clips);
            EXPECT_EQ (parts (editor()).tracks.size(), c.tracks);
            std::vector<int> firsts;
            // A note's tick counts from its clip's start, so the clip's quarter times 960 is
            // added. An entry at quarter 17 gives 17 * 960 + 0. Taking front() needs each clip to
            // hold at least one note.
            for (const auto& clip : parts (editor()).clips)
                firsts.push_back (clip->startQ() * 960 + clip->notes().front().startTick);
            EXPECT_EQ (firsts, c.firstNoteTicks);

            if (c.tail.size() == 1)
            {
                EXPECT_EQ (added.back(), c.tail[0]);
            }
            else
            {
                // The warnings come before the clip lines.
                const auto at = std::find (added.begin(), added.end(), c.tail.front());
                // Stops the case here if the first warning is absent, since the next line reads
                // forward from the position found.
                ASSERT_NE (at, added.end());
                EXPECT_EQ (Lines (at, at + (ptrdiff_t) c.tail.size()), c.tail);
            }
        }
    }

    // Track numbers start at 1, so a score whose last instrument with notes
    // is the Nth needs N tracks: the example scores fill the tracks they need
    // and add none beyond them, and the log counts what the song has for them.
    TEST_F (ScorePanelTest, AScoreOfNInstrumentsNeedsNTracks)
    {
        struct Case
        {
            const char* example;
            int tracksBefore;
            std::string success;
            size_t tracksAfter;
        };
        // The quartet appears twice: four tracks must stay four, and two must grow to four. The
        // other two examples start with exactly the tracks they need, so a count that is off by
        // one would add a track.
        const Case cases[] = {
            { "string-quartet.txt", 4, "SUCCESS: Score loaded into VST (4 clips, 4 tracks)", 4 },
            { "string-quartet.txt", 2, "SUCCESS: Score loaded into VST (4 clips, 4 tracks)", 4 },
            { "flauto.txt", 1, "SUCCESS: Score loaded into VST (1 clips, 1 tracks)", 1 },
            { "waltz.txt", 3, "SUCCESS: Score loaded into VST (3 clips, 3 tracks)", 3 },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.example);
            // Each case gets a new editor, because tracks added or removed by the case before
            // would otherwise carry over. References taken from the old editor are dead after this
            // line.
            harness = std::make_unique<test::EditorHarness>();
            // Takes tracks away until the case's starting count is reached. It can only lower the
            // count, so the assertion after it catches a case that asks for more tracks than a new
            // editor has.
            while ((int) parts (editor()).tracks.size() > c.tracksBefore)
                headersOf (editor()).removeTrack();
            ASSERT_EQ ((int) parts (editor()).tracks.size(), c.tracksBefore);

            const auto text = juce::File (BREVORA_EXAMPLES_DIR).getChildFile (c.example).loadFileAsString().toStdString();
            // A file that cannot be found or read loads as an empty text, so this reports a
            // missing example directly and not as a puzzling conversion error.
            ASSERT_FALSE (text.empty());
            const auto added = convert (text);
            ASSERT_FALSE (added.empty());
            EXPECT_EQ (added.back(), c.success);
            EXPECT_EQ (parts (editor()).tracks.size(), c.tracksAfter);
            // The editor's track parts and the song's own track count are checked separately,
            // since the two could drift apart.
            EXPECT_EQ (arrangementOf (editor()).shownSong().numTracks, (int) c.tracksAfter);
        }
    }

    TEST_F (ScorePanelTest, StopsSilentlyWithoutFileActions)
    {
        // A panel on its own, over the window's song and arrangement but with
        // no file actions to load through.
        ShownSong song (harness->processor.getSong());
        // The null pointer takes the place of the file actions. The song is declared before the
        // panel so that it outlives it.
        ScorePanel alone (song, test::arrangementOf (editor()), nullptr);
        alone.inputEditor.setText (test::exampleScore);
        alone.convertScore();
        const auto lines = juce::StringArray::fromLines (alone.logEditor.getText());
        ASSERT_FALSE (lines.isEmpty());
        // The score is parsed and written as usual, and the log ends at the step that needs the
        // file actions: no error line follows, and the arrangement stays empty.
        EXPECT_EQ (lines[lines.size() - 1], "Loading into VST...");
        EXPECT_TRUE (arrangement().empty());
    }

    TEST_F (ScorePanelTest, LaysOutUnderTheGrid)
    {
        // In the 1100 x 600 editor with 4 tracks: under the grid and its scroll
        // bar, clear of the window's resize corner.
        EXPECT_EQ (panel().getBounds(), juce::Rectangle<int> (210, 390, 868, 200));
        EXPECT_TRUE (panel().isVisible());
        EXPECT_EQ (panel().getParentComponent(), &editor());
        // A lower child index lies further back, so the player's parent component is drawn over
        // the panel where they overlap.
        EXPECT_LT (editor().getIndexOfChildComponent (&panel()),
                   editor().getIndexOfChildComponent (parts (editor()).player->getParentComponent()));

        // The buttons keep their size and follow the right edge, while both text fields stretch.
        // At width 880, "Clear" spans 777 to 873 and "Convert to MIDI" 627 to 773, which leaves 4
        // pixels between them; the fields keep 5 pixels at either side.
        for (const int w : { 880, 400 })
        {
            panel().setSize (w, 200);
            EXPECT_EQ (panel().clearButton.getBounds(), juce::Rectangle<int> (w - 103, 7, 96, 31));
            EXPECT_EQ (panel().convertButton.getBounds(), juce::Rectangle<int> (w - 253, 7, 146, 31));
            EXPECT_EQ (panel().inputEditor.getBounds(), juce::Rectangle<int> (5, 45, w - 10, 90));
            EXPECT_EQ (panel().logEditor.getBounds(), juce::Rectangle<int> (5, 140, w - 10, 55));
        }
    }

    TEST_F (ScorePanelTest, PaintsBlackWithAGreyOutline)
    {
        panel().setSize (880, 200);
        // The image starts out fully transparent, so an opaque black pixel later on proves that
        // the panel filled its background.
        juce::Image image (juce::Image::ARGB, 880, 200, true);
        {
            // The inner scope ends the graphics context before the pixels are read, so that its
            // drawing is finished by then.
            juce::Graphics g (image);
            // Calls the panel's own paint only; child components are not drawn, so the sampled
            // points show the panel's background and outline and no button or text field.
            panel().paint (g);
        }
        EXPECT_EQ (image.getPixelAt (0, 100).getARGB(), 0xff555555u);
        EXPECT_EQ (image.getPixelAt (879, 199).getARGB(), 0xff555555u);
        EXPECT_EQ (image.getPixelAt (20, 20).getARGB(), 0xff000000u);

        EXPECT_EQ (panel().convertButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff006400u);
        EXPECT_EQ (panel().clearButton.findColour (juce::TextButton::buttonColourId).getARGB(), 0xff8b0000u);
        EXPECT_EQ (panel().logEditor.findColour (juce::TextEditor::textColourId).getARGB(), 0xffd3d3d3u);
        EXPECT_EQ (panel().inputEditor.findColour (juce::TextEditor::focusedOutlineColourId).getARGB(), 0xffadd8e6u);
    }
    // Types the text into the score field as a user would, key by key (Return
    // starts a new line).
    void typeInto (juce::TextEditor& field, const std::string& text)
    {
        for (const char c : text)
            field.keyPressed (c == '\n' ? juce::KeyPress (juce::KeyPress::returnKey) : juce::KeyPress (c, {}, (juce::juce_wchar) c));
    }

    // Runs the message loop until the panel shows a check of the field's
    // current text (the worker thread answers asynchronously).
    const ScoreCheck& awaitCheck (ScorePanel& panel, ScoreCheck::State state)
    {
        for (int i = 0; i < 300 && panel.getShownCheck().state != state; ++i)
            test::pumpMessages (10);
        return panel.getShownCheck();
    }

    TEST_F (ScorePanelTest, ChecksTheTextAsTheUserTypes)
    {
        auto& field = panel().inputEditor;
        // The field gets the focus first, as it would have when a user types into it.
        field.grabKeyboardFocus();
        const auto logBefore = log();

        // A block cut short: the reason names the last line, which is marked.
        typeInto (field, "tempo: 90\ninstrument: Viola\ncell: 1/4");
        const auto& error = awaitCheck (panel(), ScoreCheck::State::error);
        ASSERT_EQ (error.state, ScoreCheck::State::error);
        EXPECT_EQ (error.message, "Line 3 (end of text): expected \"start_bar:\" directly after \"cell:\"");
        EXPECT_EQ (panel().checkLabel.getText(), error.message);
        // The caret rectangle of the line's first character gives the height at which the line is
        // drawn. It is compared directly with the mark's bounds, so both have to be in the field's
        // own coordinates.
        const auto lineTop = field.getCaretRectangleForCharIndex (ScoreCheck::rangeOfLine (field.getText(), 3).getStart()).getY();
        EXPECT_EQ (panel().getErrorMarkBounds().getY(), lineTop);
        EXPECT_GT (panel().getErrorMarkBounds().getHeight(), 0);
        EXPECT_EQ (log(), logBefore); // checking writes nothing to the log

        // Completed: a summary instead, and no mark.
        typeInto (field, "\nstart_bar: 0\nend_bar: 2\nvoices: 1\nvoice: 1\n|C4| - - -\n|D4| - - -\n");
        const auto& valid = awaitCheck (panel(), ScoreCheck::State::valid);
        EXPECT_EQ (valid.message, "Valid score: 1 instrument, 2 bars");
        EXPECT_TRUE (panel().getErrorMarkBounds().isEmpty());

        // An error in the middle of a pasted text marks its own line; the
        // log gives the same reason on "Convert to MIDI".
        field.setText ("instrument: A\ncell: 1/4\nstart_bar: 0\nend_bar: 1\nvoices: 1\nvoice: 1\n|C4|\ninstrument: B\n\ncell: 1/4\n");
        const auto& pasted = awaitCheck (panel(), ScoreCheck::State::error);
        EXPECT_EQ (pasted.line, 9);
        EXPECT_EQ (panel().getErrorMarkBounds().getY(),
                   field.getCaretRectangleForCharIndex (ScoreCheck::rangeOfLine (field.getText(), 9).getStart()).getY());
        // Scrolled either way, the mark stays on its line.
        const auto lineNine = [&field]
        { return field.getCaretRectangleForCharIndex (ScoreCheck::rangeOfLine (field.getText(), 9).getStart()).getY(); };
        field.moveCaretToTop (false);
        // Gives the field and the mark time to settle after the caret has moved, before their
        // positions are compared.
        test::pumpMessages (400);
        const auto atTop = lineNine();
        EXPECT_EQ (panel().getErrorMarkBounds().getY(), atTop);
        field.moveCaretToEnd();
        test::pumpMessages (400);
        EXPECT_NE (lineNine(), atTop); // the field did scroll
        EXPECT_EQ (panel().getErrorMarkBounds().getY(), lineNine());

        panel().convertButton.onClick();
        // The log indents the reason by two spaces; apart from that it has to match the live check
        // word for word.
        EXPECT_EQ (log().back(), "  " + pasted.message.toStdString());

        // Emptied: nothing to say.
        panel().clearButton.onClick();
        EXPECT_EQ (awaitCheck (panel(), ScoreCheck::State::empty).message, "");
        EXPECT_TRUE (panel().getErrorMarkBounds().isEmpty());
    }

    // Only the newest text's check is shown, however the answers arrive.
    TEST_F (ScorePanelTest, AnOlderCheckNeverReplacesANewerOne)
    {
        auto& field = panel().inputEditor;
        // Alternates a broken and a complete text. The waits of 0.5, 1.5 and 2.5 times
        // CheckDelayMs make the next text arrive at different moments of the check before it. The
        // last round is i = 19, which is odd, so the complete text is the one that has to win.
        for (int i = 0; i < 20; ++i)
        {
            field.setText (i % 2 == 0 ? "instrument: A\ncell: 1/4\n" : test::block ("A", "1/4", 0, 1, { "|C4|" }));
            test::pumpMessages (ScorePanel::CheckDelayMs / 2 + (i % 3) * ScorePanel::CheckDelayMs);
        }
        const auto& last = awaitCheck (panel(), ScoreCheck::State::valid);
        // The state awaited above may already have been shown for an earlier complete text, so
        // more time passes here for late answers to arrive before the result is checked again.
        test::pumpMessages (3 * ScorePanel::CheckDelayMs);
        EXPECT_EQ (last.state, ScoreCheck::State::valid);
        EXPECT_EQ (panel().getShownCheck().message, "Valid score: 1 instrument, 1 bar");
    }

    TEST_F (ScorePanelTest, CopyAsScoreWritesTheArrangementOrTheSelection)
    {
        juce::String copied;
        // Catches the text in a local variable and leaves the system clipboard alone. The lambda
        // holds a reference, so it must not be called after the test has ended.
        panel().copyToClipboard = [&copied] (const juce::String& text) { copied = text; };

        // Nothing to copy.
        panel().copyAsScore();
        EXPECT_EQ (log().back(), "ERROR: Nothing to copy: no notes in the arrangement");
        EXPECT_TRUE (copied.isEmpty());

        auto& e = editor();
        arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 1920, 100 }, { 64, 1920, 1920, 100 } });
        arrangementOf (e).addClip (3, 8, 4, { { 48, 0, 3840, 100 } });
        // The list index 2 is track 3. The synchronous notification makes the change take effect
        // before the copy below reads the instrument's name.
        parts (e).tracks[2]->instrumentBox.setSelectedId (4, juce::sendNotificationSync); // Violoncello

        panel().copyAsScore();
        // The cell is as long as the notes allow: two half notes give 1/2, and one whole note
        // gives 1/1. Track 2 has no clip but is written with "voices: 0", which keeps the
        // Violoncello third and so on track 3 when converted back. Its clip at quarter 8 starts in
        // bar 8 / 4 = 2.
        EXPECT_EQ (copied,
                   "tempo: 120\ntime_signature: 4/4\ntotal_bars: 3\n"
                   "\ninstrument: " +
                       parts (e).tracks[0]->instrumentBox.getText() +
                       "\ncell: 1/2\nstart_bar: 0\nend_bar: 1\nvoices: 1\nvoice: 1\n|C4| |E4|\n"
                       "\ninstrument: " +
                       parts (e).tracks[1]->instrumentBox.getText() +
                       "\ncell: 1/4\nstart_bar: 0\nend_bar: 0\nvoices: 0\n"
                       "\ninstrument: Violoncello\ncell: 1/1\nstart_bar: 2\nend_bar: 3\nvoices: 1\nvoice: 1\n|C3|\n");
        EXPECT_EQ (log().back(), "Copied the arrangement as score text: 3 instruments, 3 bars, 3 notes");

        // Pasted back and converted: the same notes at the same places.
        const auto before = harness->arrangement();
        convert (copied.toStdString());
        EXPECT_EQ (harness->arrangement(), before);

        // The selection alone, and what the text could not keep.
        arrangementOf (e).selectAllClips();
        arrangementOf (e).clearClipSelection();
        // Set only after the conversion above, which replaced the clips, so an earlier pointer
        // would no longer fit. The last clip is the one on track 3.
        parts (e).selectedClip = parts (e).clips.back().get();
        // Tick 100 lies between the sixteenths at 0 and 240 and so moves to 0. The velocity of 80
        // and a note of one quarter in a clip of four cause the other two notes in the log.
        test::setClipNotes (e, *parts (e).clips.back(), { { 50, 100, 960, 80 } });
        panel().copyAsScore();
        EXPECT_TRUE (copied.contains ("instrument: Violoncello"));
        EXPECT_FALSE (copied.contains ("|C4|"));
        const auto lines = log();
        // Three instruments are reported although only one clip is selected: the tracks before it
        // are still written, without notes, to keep its track number.
        EXPECT_EQ (
            Lines (lines.end() - 4, lines.end()),
            (Lines { "Copied the selected clips as score text: 3 instruments, 3 bars, 1 notes",
                     "NOTE: 1 note off the 1/16 grid moved to the nearest 1/16",
                     "NOTE: 1 note with a velocity other than 100 written without it (a score plays 100)",
                     "NOTE: 1 clip will not keep its bounds: the notes keep their places, but converted back each track is one clip from "
                     "its first note's quarter" }));

        // The real clipboard holds it.
        panel().copyToClipboard = [] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); };
        panel().copyAsScore();
        // Compares with the text caught by the earlier hook, which holds because nothing was
        // edited between the two copies. The test overwrites whatever the system clipboard held.
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), copied);
    }

    // Every clip goes, so the song takes the score's meter and tempo (4/4 and
    // 120 when it names none, the tempo taken into range) in the same undo
    // step as the clips; Copy as Score writes them back.
    TEST_F (ScorePanelTest, ConvertingSetsTheSongsMeterAndTempoInTheSameStep)
    {
        struct Case
        {
            const char* what;
            std::string text;
            SongTiming timing;
            test::EditorHarness::Clip clip;
            // True only where the text already has the exact form that copying produces, header
            // lines and total included; the other cases would come back with different headers.
            bool copiesBack; // the text is as Copy as Score writes it
        };
        // Clip starts follow from the meter. In 3/4 bar 1 starts at quarter 3, and the E4 in the
        // next bar ends at quarter 8, giving a length of 5. In 7/8 a bar lasts 3.5 quarters, so
        // the clip starts at the whole quarter below, 3, and runs to 7. The empty timing stands
        // for 4/4 at 120, and a tempo of 5000 is held at 999.
        const std::vector<Case> cases = {
            { "3/4 at 90, from bar 1",
              "tempo: 90\ntime_signature: 3/4\ntotal_bars: 3\n\ninstrument: Violino\ncell: 1/4\nstart_bar: 1\nend_bar: 3\nvoices: "
              "1\nvoice: 1\n|C4| - -\n_ |E4| _\n",
              { { 3, 4 }, 90.0 },
              { 1, 3, 5 },
              true },
            { "7/8 at 132.5, from bar 1 (its bar starts inside quarter 3)",
              "tempo: 132.5\ntime_signature: 7/8\ntotal_bars: 2\n\ninstrument: Flauto\ncell: 1/8\nstart_bar: 1\nend_bar: 2\nvoices: "
              "1\nvoice: 1\n|C5| - |D5| - |E5| - -\n",
              { { 7, 8 }, 132.5 },
              { 1, 3, 4 },
              true },
            { "no header: 4/4 at 120", block ("Viola", "1/4", 1, 2, { "|C4| - - -" }), {}, { 1, 4, 4 }, false },
            { "6/8 at 5000: 999",
              "tempo: 5000\ntime_signature: 6/8\n" + block ("Viola", "1/8", 1, 2, { "|C4|" }),
              { { 6, 8 }, 999.0 },
              { 1, 3, 3 },
              false },
            { "a time signature that names no meter: 4/4",
              "tempo: 72\ntime_signature: 3/5\n" + block ("Viola", "1/4", 1, 2, { "|C4|" }),
              { {}, 72.0 },
              { 1, 4, 4 },
              false },
        };

        auto& e = editor();
        juce::String copied;
        panel().copyToClipboard = [&copied] (const juce::String& text) { copied = text; };
        arrangementOf (e).addClip (2, 0, 4);
        // The song starts in 5/4 at 100, which no case uses, so a conversion that left the meter
        // or the tempo alone could not pass unnoticed.
        ASSERT_EQ (arrangementOf (e).commands().setMeter ({ 5, 4 }), SongCommands::MeterChange::made);
        ASSERT_TRUE (arrangementOf (e).commands().setTempo (100.0));
        const SongTiming before ({ 5, 4 }, 100.0);

        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            // Each case ends with an undo, and this confirms that the next one really starts from
            // the same song.
            ASSERT_EQ (arrangementOf (e).shownSong().settings.timing, before);
            // Searching backwards from position 0 can match only at the start of the line, so this
            // asks whether the last line begins with "SUCCESS: ".
            EXPECT_EQ (convert (c.text).back().rfind ("SUCCESS: ", 0), 0u);
            EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, c.timing);
            EXPECT_EQ (arrangement(), (std::vector<test::EditorHarness::Clip> { c.clip }));
            if (c.copiesBack)
            {
                panel().copyAsScore();
                EXPECT_EQ (copied, juce::String (c.text));
            }

            // A single undo has to restore timing and clip together, and a single redo has to set
            // the timing again; the second undo leaves the song ready for the next case.
            ASSERT_TRUE (arrangementOf (e).undo());
            EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, before);
            EXPECT_EQ (arrangement(), (std::vector<test::EditorHarness::Clip> { { 2, 0, 4 } }));
            ASSERT_TRUE (arrangementOf (e).redo());
            EXPECT_EQ (arrangementOf (e).shownSong().settings.timing, c.timing);
            ASSERT_TRUE (arrangementOf (e).undo());
        }
    }

    // A time signature the song cannot take: the score converts in 4/4, and
    // the check marks the line and says so, until it names a meter.
    TEST_F (ScorePanelTest, ATimeSignatureReadAsFourFourIsMarked)
    {
        auto& field = panel().inputEditor;
        // Both texts share this block and differ only in the time signature, so the change from
        // warning to valid can come from nothing else.
        const auto body = block ("Viola", "1/4", 0, 1, { "|C4| - - -" });
        field.setText ("tempo: 90\ntime_signature: 3/5\n" + body);
        // The warning is a state of its own: the message still begins with "Valid score", yet a
        // line is marked as it would be for an error.
        const auto& warned = awaitCheck (panel(), ScoreCheck::State::warning);
        ASSERT_EQ (warned.state, ScoreCheck::State::warning);
        EXPECT_EQ (warned.message,
                   "Valid score: 1 instrument, 1 bar; line 2: \"3/5\" is not a time signature (1 to 32 over 2, 4, 8 or 16): the score is "
                   "read in 4/4");
        EXPECT_EQ (panel().checkLabel.getText(), warned.message);
        EXPECT_EQ (panel().getErrorMarkBounds().getY(),
                   field.getCaretRectangleForCharIndex (ScoreCheck::rangeOfLine (field.getText(), 2).getStart()).getY());
        EXPECT_GT (panel().getErrorMarkBounds().getHeight(), 0);

        field.setText ("tempo: 90\ntime_signature: 3/4\n" + body);
        // Waiting for the valid state cannot end early on the old check, because that one was
        // shown as a warning.
        EXPECT_EQ (awaitCheck (panel(), ScoreCheck::State::valid).message, "Valid score: 1 instrument, 1 bar");
        EXPECT_TRUE (panel().getErrorMarkBounds().isEmpty());
    }
} // namespace
} // namespace brevora
