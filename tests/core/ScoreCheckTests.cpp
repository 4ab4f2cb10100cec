/*
 * Pins down how score text is split into lines and what verdict a whole text gets. One table maps
 * a line number to a range of characters, the other maps a text to a state, a message and a line
 * number. Both are plain tables run through a loop, so a case can be added without touching the
 * rest.
 */
#include "ScoreTestSupport.h"
#include "score/ScoreCheck.h"

#include <gtest/gtest.h>

using namespace brevora;

TEST (ScoreCheck, LinesAsTheParserSplitsThem)
{
    struct Case
    {
        const char* text;
        int line;
        juce::Range<int> expected;
    };
    const Case cases[] = {
        { "ab\ncd", 1, { 0, 2 } },   { "ab\ncd", 2, { 3, 5 } },   { "ab\r\ncd", 2, { 4, 6 } },
        { "ab\rcd\n", 2, { 3, 5 } }, { "ab\n\ncd", 2, { 3, 3 } }, { "ab\n", 2, { 3, 3 } },
        { "", 1, { 0, 0 } },         { "ab", 5, { 2, 2 } },       { "\xc3\xa9t\xc3\xa9\nx", 2, { 4, 5 } }, // characters, not bytes
    };
    for (const auto& c : cases)
        EXPECT_EQ (ScoreCheck::rangeOfLine (juce::String::fromUTF8 (c.text), c.line), c.expected) << c.text << " line " << c.line;
}

TEST (ScoreCheck, ErrorsSummariesAndSilence)
{
    struct Case
    {
        const char* name;
        std::string text;
        ScoreCheck::State state;
        juce::String message;
        // Counted from 1; 0 means there is no error to point at.
        int line;
    };
    const Case cases[] = {
        { "empty", "", ScoreCheck::State::empty, "", 0 },
        { "white space", "  \n\t\n", ScoreCheck::State::empty, "", 0 },
        { "valid", test::exampleScore, ScoreCheck::State::valid, "Valid score: 1 instrument, 2 bars", 0 },
        { "valid without a header",
          test::block ("A", "1/4", 2, 5, { "|C4|" }) + test::block ("B", "1/4", 0, 1, { "|C4|" }),
          ScoreCheck::State::valid,
          "Valid score: 2 instruments, 5 bars",
          0 },
        { "an error inside",
          "instrument: X\nstart_bar: 0\n",
          ScoreCheck::State::error,
          "Line 2: expected \"cell:\" directly after \"instrument:\"",
          2 },
        { "a mistyped note name is an error, not a rest",
          test::block ("A", "1/4", 0, 1, { "|C4| |C#| - -" }),
          ScoreCheck::State::error,
          "Line 7: expected a note name such as C4, F#3 or Bb2 in cell 2, not \"C#\" (voice 1 of 1 of \"A\")",
          7 },
        { "an error at the end",
          "tempo: 80\n\n",
          ScoreCheck::State::error,
          "Line 1 (end of text): expected a \"total_bars:\" or \"instrument:\" line",
          1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto check = ScoreCheck::of (juce::String::fromUTF8 (c.text.c_str()));
        EXPECT_EQ (check.state, c.state);
        EXPECT_EQ (check.message, c.message);
        EXPECT_EQ (check.line, c.line);
    }
}
