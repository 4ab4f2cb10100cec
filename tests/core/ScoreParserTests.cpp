/*
 * Holds the score parser to exact results: rows of small texts, each with the outcome spelled out,
 * and a long run of generated texts compared with the plain reading in the reference header. A
 * whole parse is flattened to one line of text, so scores and error messages go through the same
 * string comparison. Bar lines and note names are put to the parser and the reference alike, which
 * pins both to the written values and not merely to each other. Helpers for building, dumping and
 * generating scores come from the test support header.
 */
#include "ScoreReference.h"
#include "ScoreTestSupport.h"
#include "score/ScoreParser.h"

#include <gtest/gtest.h>

namespace brevora
{
namespace
{
    using test::block;
    using test::dumpScore;
    using test::exampleScore;
    using test::randomScoreText;

    // The parse of a text as one line: the score's dump, or "FAIL " and where.
    std::string parseResult (const std::string& text)
    {
        // A new parser and score for each text, so that nothing read from one text can show up in
        // the result of the next.
        ScoreParser parser;
        ParsedScore score;
        // The length is given in bytes, not characters, so a text with letters beyond ASCII is
        // decoded to its very end.
        if (parser.parseScore (juce::String::fromUTF8 (text.data(), (int) text.size()), score))
            return dumpScore (score);
        // The failure is asked for only after parseScore returned false. A dump starts with
        // "tempo=", so a parsed score can never be mistaken for a failure.
        return "FAIL " + parser.getFailure().describe().toStdString();
    }

    // Slashes part the bars and commas the cells. The end bar is exclusive: 0..2 means bars 0 and
    // 1, hence two groups in each voice. The first three rows share this value, since they differ
    // only in their line ends.
    const std::string flute = "tempo=96 ts=4/4 bars=2 | Flauto 1/4 0..2 v2: 1[C5,-,E5,-/G5,_,G4,-] 2[C4,-,-,-/G3,-,-,_]";

    // One row of the table: a label that is printed when the row fails, the text to parse, and the
    // complete result.
    struct ParseCase
    {
        const char* what;
        std::string text;
        // Compared as a whole string, so a change to the wording of an error message or to the
        // dump's layout must be carried over to these rows.
        std::string expected;
    };

    const std::vector<ParseCase> parseCases = {
        { "the example score", exampleScore, flute },
        { "line feeds, CR-LF pairs and lone CRs split lines alike",
          juce::String (exampleScore).replace ("\n", "\r\n").toStdString(),
          flute },
        { "lone carriage returns", juce::String (exampleScore).replace ("\n", "\r").toStdString(), flute },
        { "no header lines: starting tempo and bar count, empty time signature",
          block ("Oboe", "1/8", 0, 1, { "|C4| - - - - - - -" }),
          "tempo=120 ts= bars=0 | Oboe 1/8 0..1 v1: 1[C4,-,-,-,-,-,-,-]" },
        { "a capital Tempo is not a header line; leading spaces are allowed",
          "Tempo: 90\n   tempo: 80\ntotal_bars: 1\n" + block ("A", "1/4", 0, 1, { "|C4|" }),
          "tempo=80 ts= bars=1 | A 1/4 0..1 v1: 1[C4]" },
        { "a repeated tempo replaces the earlier one; one after total_bars is not read",
          "tempo: 90\ntempo: 70\ntotal_bars: 3\ntempo: 50\n" + block ("A", "1/4", 0, 1, { "|C4|" }),
          "tempo=70 ts= bars=3 | A 1/4 0..1 v1: 1[C4]" },
        { "numbers read as getIntValue does: a word gives 0, trailing letters are ignored, values beyond int are cut to 32 bits",
          "tempo: ninety\ntotal_bars: 12bars\ninstrument: A\ncell: 1/4\nstart_bar: -2\nend_bar: 4294967294\nvoices: 1\nvoice: 1\n|C4|",
          "tempo=0 ts= bars=12 | A 1/4 -2..-2 v1: 1[]" },
        { "values are trimmed; names and time signatures are free text",
          "time_signature:   3/4  \ntotal_bars: 1\ninstrument:   First Violins  \n  cell:  1/2 \nstart_bar: 0\nend_bar: 1\nvoices: 1\n  "
          "voice: 7\n|C4| |D4|",
          "tempo=120 ts=3/4 bars=1 | First Violins 1/2 0..1 v1: 7[C4,D4]" },
        { "an instrument line ends the header before total_bars",
          "tempo: 60\n" + block ("A", "1/4", 0, 1, { "|C4|" }),
          "tempo=60 ts= bars=0 | A 1/4 0..1 v1: 1[C4]" },
        { "an empty line between cell and start_bar fails",
          "instrument: X\ncell: 1/4\n\nstart_bar: 0\nend_bar: 1\nvoices: 1\nvoice: 1\n|C4|",
          "FAIL Line 3: expected \"start_bar:\" directly after \"cell:\"" },
        { "the opening lines out of order fail",
          "instrument: X\nstart_bar: 0\ncell: 1/4\nend_bar: 1\nvoices: 1\nvoice: 1\n|C4|",
          "FAIL Line 2: expected \"cell:\" directly after \"instrument:\"" },
        { "the text ending inside the opening lines fails",
          "total_bars: 1\ninstrument: X\ncell: 1/4",
          "FAIL Line 3 (end of text): expected \"start_bar:\" directly after \"cell:\"" },
        { "empty lines between bar lines are skipped and do not count",
          block ("A", "1/4", 0, 2, { "|C4|", "", "   ", "|D4|" }),
          "tempo=120 ts= bars=0 | A 1/4 0..2 v1: 1[C4/D4]" },
        { "fewer voices than declared, ended by another instrument",
          block ("A", "1/4", 0, 1, { "|C4|", "voice: 2", "|E4|" }, 3) + block ("B", "1/4", 0, 1, { "|D4|" }),
          "tempo=120 ts= bars=0 | A 1/4 0..1 v3: 1[C4] 2[E4] | B 1/4 0..1 v1: 1[D4]" },
        { "fewer voices than declared at the end of the text fail",
          block ("Strings", "1/4", 0, 1, { "|C4|", "voice: 2", "|E4|" }, 3),
          "FAIL Line 9 (end of text): expected a \"voice:\" line for voice 3 of 3 of \"Strings\"" },
        { "a short voice ended by the next voice line",
          block ("A", "1/4", 0, 3, { "|C4|", "voice: 2", "|E4|", "|F4|", "|G4|" }, 2),
          "tempo=120 ts= bars=0 | A 1/4 0..3 v2: 1[C4] 2[E4/F4/G4]" },
        { "a short voice ended by the next instrument",
          block ("A", "1/4", 0, 3, { "|C4|" }) + block ("B", "1/4", 0, 1, { "|D4|" }),
          "tempo=120 ts= bars=0 | A 1/4 0..3 v1: 1[C4] | B 1/4 0..1 v1: 1[D4]" },
        { "a short voice at the end of the text fails",
          block ("A", "1/4", 0, 3, { "|C4|", "", "|D4|" }),
          "FAIL Line 9 (end of text): expected bar line 3 of 3 (end_bar - start_bar) (voice 1 of 1 of \"A\")" },
        { "bar lines beyond end_bar - start_bar are skipped",
          block ("A", "1/4", 0, 1, { "|C4|", "|D4|", "|E4| - -" }) + block ("B", "1/4", 0, 1, { "|F4|" }),
          "tempo=120 ts= bars=0 | A 1/4 0..1 v1: 1[C4] | B 1/4 0..1 v1: 1[F4]" },
        { "no voices declared: the block ends after its voices line",
          block ("A", "1/4", 0, 1, { "|C4|" }, 0) + block ("B", "1/4", 0, 1, { "|D4|" }, -1),
          "tempo=120 ts= bars=0 | A 1/4 0..1 v0: | B 1/4 0..1 v-1:" },
        { "an end bar before the start bar reads no bars",
          block ("A", "1/4", 3, 1, { "|C4|" }),
          "tempo=120 ts= bars=0 | A 1/4 3..1 v1: 1[]" },
        { "a bar line without cells is a bar",
          block ("A", "1/4", 0, 2, { "x y z", "|C4|" }),
          "tempo=120 ts= bars=0 | A 1/4 0..2 v1: 1[/C4]" },
        { "neither total_bars nor instrument fails",
          "tempo: 90\nhello",
          "FAIL Line 2 (end of text): expected a \"total_bars:\" or \"instrument:\" line" },
        // At the end of the text, the error names its last line with anything on it.
        { "an empty text fails", "", "FAIL Line 1 (end of text): expected a \"total_bars:\" or \"instrument:\" line" },
        { "a header without instrument blocks fails",
          "total_bars: 4\nfoo\n",
          "FAIL Line 2 (end of text): expected an \"instrument:\" line: the score has no instrument block" },
        // A cell that starts a note must name one from C-1 to G9: a typing
        // error is never turned into a rest without a word.
        { "a name that is no note fails, naming its line and cell",
          block ("A", "1/4", 0, 2, { "|C4| - |D4| -", "|C4| |X9| |D4| ||" }),
          "FAIL Line 8: expected a note name such as C4, F#3 or Bb2 in cell 2, not \"X9\" (voice 1 of 1 of \"A\")" },
        { "H is no note letter",
          block ("A", "1/4", 0, 1, { "|H9| - - -" }),
          "FAIL Line 7: expected a note name such as C4, F#3 or Bb2 in cell 1, not \"H9\" (voice 1 of 1 of \"A\")" },
        { "a sharp without its octave",
          block ("A", "1/4", 0, 1, { "_ - |C#| -" }),
          "FAIL Line 7: expected a note name such as C4, F#3 or Bb2 in cell 3, not \"C#\" (voice 1 of 1 of \"A\")" },
        { "only the first word of a cell is the name",
          block ("A", "1/4", 0, 1, { "|Q C4| - - -" }),
          "FAIL Line 7: expected a note name such as C4, F#3 or Bb2 in cell 1, not \"Q\" (voice 1 of 1 of \"A\")" },
        { "G#9 (128) lies above the keyboard",
          block ("A", "1/4", 0, 1, { "|C4| - |G#9| -" }),
          "FAIL Line 7: expected a note from C-1 to G9 in cell 3, not \"G#9\" (voice 1 of 1 of \"A\")" },
        { "a bad name in a later voice names that voice",
          block ("Strings", "1/8", 0, 1, { "|C4| - - - - - - -", "voice: 2", "|E4| - |Cb-2| - - - - -" }, 2),
          "FAIL Line 9: expected a note from C-1 to G9 in cell 3, not \"Cb-2\" (voice 2 of 2 of \"Strings\")" },
        { "C-1 and G9, the ends of the keyboard, are notes",
          block ("A", "1/2", 0, 1, { "|C-1| |G9|" }),
          "tempo=120 ts= bars=0 | A 1/2 0..1 v1: 1[C-1,G9]" },
        { "a voice: line needs its colon; voices: is not voice:",
          block ("A", "1/4", 0, 1, { "|C4|", "voice 2", "|D4|" }, 2),
          "FAIL Line 9 (end of text): expected a \"voice:\" line for voice 2 of 2 of \"A\"" },
    };

    TEST (ScoreParser, TableOfTexts)
    {
        for (const auto& c : parseCases)
        {
            // Puts the row's label into the message of a failing check. The check does not stop
            // the loop, so one run shows all the rows that are wrong.
            SCOPED_TRACE (c.what);
            EXPECT_EQ (parseResult (c.text), c.expected);
        }
    }

    TEST (ScoreParser, BarLinesGiveTheirCells)
    {
        // A vertical bar opens a cell and the next one closes it; the closing bar never opens
        // another cell. In "|C4|E4|G4|" the first two bars give C4, E4 then lies outside any cell
        // and is skipped, and the last two bars give G4. A further "C5|" adds nothing, because its
        // bar opens a cell that is never closed. A dash or underscore counts by itself outside a
        // cell, and gives the same cell when it stands between bars with spaces around it.
        const std::vector<std::pair<const char*, std::vector<const char*>>> cases = {
            { "|C4| |E4|", { "C4", "E4" } },
            { "|C4||E4|", { "C4", "E4" } },
            { "|C4|E4|G4|", { "C4", "G4" } },
            { "|C4|E4|G4|C5|", { "C4", "G4" } },
            { "|C4| |E4| |G4| |C5|", { "C4", "E4", "G4", "C5" } },
            { "|C4| - - -", { "C4", "-", "-", "-" } },
            { "- - - -", { "-", "-", "-", "-" } },
            { "| C4 | - | - | - |", { "C4", "-", "-", "-" } },
            // Beyond the listed examples:
            { "|C4", {} }, // an unclosed cell ends the line
            { "- |C4", { "-" } },
            { "|| | |", { "", "" } },                // empty cells
            { "|C4 E4 G4| _", { "C4 E4 G4", "_" } }, // one cell of three words
            { "-_-", { "-", "_", "-" } },
            { "|\tC4\t|", { "C4" } },
            { "|Ré4| |É4|", { "Ré4", "É4" } },
            { "x y z", {} },
        };

        ScoreParser parser;
        for (const auto& [line, cells] : cases)
        {
            SCOPED_TRACE (line);
            // The rows hold UTF-8 bytes. Decoding them first makes an accented letter one
            // character, in the line and in the expected cells alike.
            const auto text = juce::String::fromUTF8 (line);
            std::vector<juce::String> expected;
            for (const auto* cell : cells)
                expected.push_back (juce::String::fromUTF8 (cell));
            // An exact comparison of the list: number, order and trimming of the cells all count.
            EXPECT_EQ (parser.splitBarLine (text), expected);
            EXPECT_EQ (reference::splitBarLine (text), expected);
        }
    }

    TEST (ScoreParser, NoteNames)
    {
        // A number is the letter's step in the octave, one up or down for a sign, plus 12 times
        // the octave plus 12: Bb3 is 11 - 1 + 36 + 12 = 58. The step is not wrapped, so Cb4 falls
        // to 59 and B#9 climbs to 132. Cb-1 comes to -1 by arithmetic, the same value that marks a
        // text as no note. In the last two rows 12 times the octave plus 12 is 60 modulo 2^32, so
        // 32-bit arithmetic would take them for C4; they must end at the limits of int instead.
        const std::vector<std::pair<const char*, int>> cases = {
            // The listed names:
            { "C4", 60 },
            { "A4", 69 },
            { "Bb3", 58 },
            { "C#5", 73 },
            { "cb4", 59 },
            { "C-1", 0 },
            { "G9", 127 },
            { "G#9", 128 },
            { "C", -1 },
            { "C#", -1 },
            { "H4", -1 },
            // Beyond them:
            { "", -1 },
            { "   ", -1 },
            { " e4 ", 64 },
            { "E#4", 65 },
            { "Fb4", 64 },
            { "Cb-1", -1 },
            { "B#9", 132 },
            { "C4x", 60 },
            { "Cx4", 12 }, // not a sign: the octave text "X4" reads as 0
            { "C -1", 0 },
            { "C+5", 72 },                  // JUCE reads numbers with atoi: a plus sign counts
            { "C99999999999999999999", 0 }, // an octave past long reads as the nearest long cut to int, -1
            { "Bb", -1 },
            { "É4", -1 },
            { "C4é", 60 },
            // An octave that would wrap 32-bit arithmetic back onto C4 stays out of range.
            { "C1073741828", std::numeric_limits<int>::max() },
            { "C-1073741820", std::numeric_limits<int>::min() },
        };

        for (const auto& [name, number] : cases)
        {
            SCOPED_TRACE (name);
            const auto text = juce::String::fromUTF8 (name);
            // The parser takes a name as a juce::String or as raw UTF-8 bytes, and the two ways
            // must agree on every row, even where the letters are not ASCII.
            EXPECT_EQ (ScoreParser::noteNameToMidi (text), number);
            EXPECT_EQ (ScoreParser::noteNameToMidi (std::string_view (name)), number);
            EXPECT_EQ (reference::noteNameToMidi (text), number);
        }
    }

    TEST (ScoreParser, WellFormedTextIsStrictUtf8)
    {
        // The row with the NUL gives its length, as a string made from the bare literal would end
        // at the NUL and hold just "a". An overlong form spells a character in more bytes than it
        // needs: in c1 bc the payload bits are 1 and 60, and 1 * 64 + 60 = 124 is the code of '|'.
        // Such bytes are refused and not read as a bar.
        const std::vector<std::pair<std::string, bool>> cases = {
            { "", true },
            { "tempo: 96\n|C4|", true },
            { "Fl\xc3\xbbte \xe2\x99\xad \xf0\x9d\x84\x9e", true }, // 2, 3 and 4 bytes
            { std::string ("a\0b", 3), false },                     // a NUL
            { "\xe9\xcb/4", false },                                // a lead byte without its continuation
            { "\xc1\xbc", false },                                  // an overlong '|'
            { "\xe0\x80\xaf", false },                              // an overlong '/'
            { "\xed\xa0\x80", false },                              // a surrogate
            { "\xf4\x90\x80\x80", false },                          // past U+10FFFF
            { "\xc3", false },                                      // cut short
            { "\x80", false },                                      // a lone continuation byte
        };
        // The bytes are shown in hex on failure, since several rows cannot be printed as text.
        for (const auto& [bytes, ok] : cases)
            EXPECT_EQ (ScoreParser::isWellFormedText (bytes), ok) << juce::String::toHexString (bytes.data(), (int) bytes.size());
    }

    TEST (ScoreParser, CellsPerBarComparesExactText)
    {
        // Only the five listed fractions from 1/16 to 1/1 have a count of their own. Anything else
        // counts as 4, be it another fraction, an empty text or "1/16" with a space after it: the
        // text is compared as it stands, neither trimmed nor calculated.
        const std::vector<std::pair<const char*, int>> cases = {
            { "1/16", 16 }, { "1/8", 8 }, { "1/4", 4 }, { "1/2", 2 }, { "1/1", 1 }, { "3/8", 4 }, { "1/32", 4 }, { "", 4 }, { "1/16 ", 4 },
        };
        for (const auto& [cell, count] : cases)
        {
            ParsedInstrument instrument;
            instrument.cell = cell;
            EXPECT_EQ (instrument.cellsPerBar(), count) << cell;
        }
    }

    TEST (ScoreParser, FunctionsLeaveTheIndexAtTheFirstLineNotConsumed)
    {
        juce::StringArray lines;
        lines.addLines (
            "tempo: 70\ntotal_bars: 2\n\ninstrument: A\ncell: 1/4\nstart_bar: 0\nend_bar: 2\nvoices: 1\nvoice: 4\n|C4|\n\n|D4|\n|E4|"
            "\ninstrument: B");
        ScoreParser parser;
        ParsedScore score;
        int index = 0;
        // Asserted, not just expected: after a failed call the index and the later steps would
        // mean nothing.
        ASSERT_TRUE (parser.parseHeader (lines, index, score));
        EXPECT_EQ (index, 2); // just past total_bars

        // parseHeader stopped at the blank line, so the index is moved by hand to the instrument
        // line that parseInstrument starts from.
        index = 3;
        ParsedInstrument instrument;
        ASSERT_TRUE (parser.parseInstrument (lines, index, instrument));
        EXPECT_EQ (index, 12); // the surplus bar line is left for the caller to skip
        ASSERT_EQ (instrument.voices.size(), 1u);
        // The number is the one written in the text, not the voice's position in the block.
        EXPECT_EQ (instrument.voices[0].number, 4);

        index = 8;
        ParsedVoice voice;
        ASSERT_TRUE (parser.parseVoice (lines, index, voice, 1));
        EXPECT_EQ (index, 10);
        EXPECT_EQ (voice.bars.size(), 1u);
    }

    TEST (ScoreParser, AgreesWithThePlainReadingOnRandomTexts)
    {
        // The fixed seed gives the same texts on every run, so a failure can be repeated.
        std::mt19937 rng (20261215);
        int parsed = 0;
        for (int i = 0; i < 3000; ++i)
        {
            const auto text = juce::String (randomScoreText (rng));
            // Both scores must start empty, because the reference appends its instruments without
            // clearing what is there.
            ParsedScore ours, theirs;
            ScoreParser parser;
            const bool ok = parser.parseScore (text, ours);
            // Stops at the first text the two disagree on and prints it. When both refuse a text,
            // nothing more is compared, so what a failed parse leaves in the score is left open.
            ASSERT_EQ (ok, reference::parseScore (text, theirs)) << text;
            if (ok)
            {
                ++parsed;
                ASSERT_EQ (dumpScore (ours), dumpScore (theirs)) << text;
                // The dump comes first because its difference can be read. Comparing the scores
                // themselves adds what the dump hides, such as tempo digits beyond the sixth.
                EXPECT_TRUE (ours == theirs);
            }
        }
        // Guards the test itself: if a change to the generator made nearly all texts parse or
        // nearly all fail, the comparison above would still pass while checking little.
        EXPECT_GT (parsed, 300); // the generator reaches both outcomes
        EXPECT_LT (parsed, 2700);
    }
} // namespace
} // namespace brevora
