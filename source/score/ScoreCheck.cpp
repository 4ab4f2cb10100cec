/*
 * Parses the text afresh on each call and turns the outcome into a state, a message and the
 * characters to mark. The parser supplies the line number, of a failure or of a meter it could not
 * read, and rangeOfLine() turns it into a character range. Blank text returns in the starting
 * state without reaching the parser.
 */
#include "score/ScoreCheck.h"

#include "engine/Counted.h"

#include "score/ScoreParser.h"
#include "score/ScoreReport.h"

#include <algorithm>

namespace brevora
{
juce::Range<int> ScoreCheck::rangeOfLine (const juce::String& text, int line)
{
    int index = 0, current = 1, start = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++index)
    {
        const auto c = p.getAndAdvance();
        if (c != '\n' && c != '\r')
            continue;
        if (current == line)
            return { start, index };
        if (c == '\r' && *p == '\n')
        {
            ++p;
            ++index;
        }
        ++current;
        start = index + 1;
    }
    // The last line has no break to end it; a number past it gives an empty range at the end of
    // the text.
    return { current == line ? start : index, index };
}

ScoreCheck ScoreCheck::of (const juce::String& text)
{
    ScoreCheck check;
    if (text.trim().isEmpty())
        return check;

    ScoreParser parser;
    ParsedScore score;
    if (parser.parseScore (text, score))
    {
        int bars = score.totalBars;
        if (bars <= 0)
            for (const auto& instrument : score.instruments)
                bars = std::max (bars, instrument.endBar);
        check.state = State::valid;
        check.message =
            "Valid score: " + counted ((int) score.instruments.size(), "instrument", "instruments") + ", " + counted (bars, "bar", "bars");
        if (score.hasUnreadableMeter())
        {
            // It converts, in 4/4; the line is marked as an error's would be.
            check.state = State::warning;
            check.line = parser.getTimeSignatureLine();
            check.message << "; line " << check.line << ": " << ScoreReport::unreadableMeterText (score);
            check.lineRange = rangeOfLine (text, check.line);
        }
        return check;
    }

    const auto& failure = parser.getFailure();
    check.state = State::error;
    check.message = failure.describe();
    check.line = failure.lineNumber;
    check.lineRange = rangeOfLine (text, failure.lineNumber);
    return check;
}
} // namespace brevora
