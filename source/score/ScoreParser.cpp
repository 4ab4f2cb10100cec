/*
 * Turns score text into a ParsedScore: the header's fields, then instrument blocks, each holding
 * voices made of bars of cell strings. The text is cut into line views once; the header,
 * instrument and voice readers move one shared index forward and, on success, leave it at the
 * first line they did not consume, where the caller goes on. The views borrow the text's bytes, so
 * the text must outlive the parse. The first mismatch is recorded in `failure` and false travels
 * up through the callers. Equal cell texts share one String from tables the parser object keeps,
 * which lets the pitch check recognise them by address.
 */
#include "score/ScoreParser.h"

#include "score/ScoreNotes.h"

#include "engine/DecimalText.h"
#include "engine/Utf8.h"

#include <cstring>
#include <optional>

namespace brevora
{
namespace
{
    using namespace std::string_view_literals;

    // The colon is part of each key, which keeps voiceKey from matching a "voices:" line in the
    // prefix tests. Matching is case-sensitive and done on trimmed lines, so indentation does not
    // matter.
    constexpr auto tempoKey = "tempo:"sv;
    constexpr auto timeSignatureKey = "time_signature:"sv;
    constexpr auto totalBarsKey = "total_bars:"sv;
    constexpr auto instrumentKey = "instrument:"sv;
    constexpr auto cellKey = "cell:"sv;
    constexpr auto startBarKey = "start_bar:"sv;
    constexpr auto endBarKey = "end_bar:"sv;
    constexpr auto voicesKey = "voices:"sv;
    constexpr auto voiceKey = "voice:"sv;

    juce::String toString (std::string_view utf8)
    {
        // String's (pointer, count) constructor counts code points, not bytes.
        return { juce::CharPointer_UTF8 (utf8.data()), juce::CharPointer_UTF8 (utf8.data() + utf8.size()) };
    }

    juce::String quoted (std::string_view s) { return "\"" + toString (s) + "\""; }

    bool isAsciiSpace (unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // Whitespace as juce::String::trim sees it, at the code point starting at p.
    bool isSpaceAt (const char* p) noexcept
    {
        // Plain char may be signed; without the cast a UTF-8 lead byte could be negative and pass
        // as ASCII.
        const auto c = (unsigned char) *p;
        return c < 0x80 ? isAsciiSpace (c) : juce::CharPointer_UTF8 (p).isWhitespace();
    }

    // Steps over the continuation bytes (10xxxxxx) that follow a lead byte and stops at `end`, so
    // a sequence cut off there is not overrun.
    const char* nextCodePoint (const char* p, const char* end) noexcept
    {
        ++p;
        while (p < end && ((unsigned char) *p & 0xc0) == 0x80)
            ++p;
        return p;
    }

    // Needs p > begin, since it steps back once before it tests anything; trimmed's loop condition
    // ensures that.
    const char* previousCodePoint (const char* p, const char* begin) noexcept
    {
        --p;
        while (p > begin && ((unsigned char) *p & 0xc0) == 0x80)
            --p;
        return p;
    }

    // The text without the white space juce::String::trim removes.
    std::string_view trimmed (std::string_view text) noexcept
    {
        // The result is a view into the same buffer, so trimming a line copies nothing. Text of
        // white space alone gives an empty view, because the first loop then reaches `end` and the
        // second never runs.
        const char* begin = text.data();
        const char* end = begin + text.size();
        while (begin < end && isSpaceAt (begin))
            begin = nextCodePoint (begin, end);
        while (end > begin)
        {
            const auto* last = previousCodePoint (end, begin);
            if (!isSpaceAt (last))
                break;
            end = last;
        }
        return { begin, (size_t) (end - begin) };
    }

    // A line's value after its keyword, trimmed.
    juce::String valueOf (std::string_view line, std::string_view key) { return toString (trimmed (line.substr (key.size()))); }
    // Text that does not start with a number reads as 0, so a malformed value is not reported
    // here.
    int numberOf (std::string_view line, std::string_view key) { return valueOf (line, key).getIntValue(); }

    // StringArray::addLines: lines end at a line feed, a carriage return or
    // a pair of them; the text after the last break is a line, even if empty.
    std::vector<std::string_view> splitLines (std::string_view text)
    {
        std::vector<std::string_view> lines;
        if (text.empty())
            return lines;
        const char* p = text.data();
        const char* const end = p + text.size();
        const char* lineStart = p;
        for (;;)
        {
            if (p == end)
            {
                // "a\n" gives "a" and an empty line, while "a" gives one line. Only a wholly empty
                // text gives no lines, through the early return above.
                lines.emplace_back (lineStart, (size_t) (p - lineStart));
                return lines;
            }
            const char c = *p++;
            if (c == '\n' || c == '\r')
            {
                lines.emplace_back (lineStart, (size_t) (p - 1 - lineStart));
                // A pair counts as one break, otherwise each CRLF would add an empty line and
                // shift the line numbers of failures.
                if (c == '\r' && p < end && *p == '\n')
                    ++p;
                lineStart = p;
            }
        }
    }

    // Semitones above C, for capital letters only; both noteNameToMidi overloads change the case
    // before they call this.
    int pitchClassOf (juce::juce_wchar letter) noexcept
    {
        switch (letter)
        {
            case 'A':
                return 9;
            case 'B':
                return 11;
            case 'C':
                return 0;
            case 'D':
                return 2;
            case 'E':
                return 4;
            case 'F':
                return 5;
            case 'G':
                return 7;
            default:
                return -1;
        }
    }

    // pitch class + 12 x octave + 12 without overflowing; beyond int the name
    // lies far outside 0..127 either way.
    int noteNumber (int pitchClass, int octave) noexcept
    {
        // C4 is 0 + 48 + 12 = 60 and G9 is 7 + 108 + 12 = 127. An octave near int's limits would
        // overflow in 32 bits and could wrap into the valid range, so the sum is made in 64 bits
        // and then clamped.
        const auto n = (int64_t) pitchClass + 12 * (int64_t) octave + 12;
        return (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n);
    }

    // juce::String::getIntValue on ASCII text. For UTF-8 text JUCE reads the
    // number with atoi, which is strtol cut to int: white space, a sign,
    // digits, and beyond long's range the nearest long.
    std::optional<int> asciiIntValue (const char* p, const char* end) noexcept
    {
        // strtol needs a terminated string and a view has no terminator, hence the copy. Text of
        // 64 bytes or more leaves no room for the zero and gives nullopt, which sends the caller
        // to the String overload.
        char buffer[64];
        const auto n = (size_t) (end - p);
        if (n >= sizeof (buffer))
            return std::nullopt;
        std::memcpy (buffer, p, n);
        buffer[n] = 0;
        return (int) std::strtol (buffer, nullptr, 10);
    }
} // namespace

juce::String ScoreParser::Failure::describe() const
{
    // `expected` is placed after "expected ", so the texts given to fail must be phrases that read
    // on from there.
    return "Line " + juce::String (lineNumber) + (atEndOfText ? " (end of text)" : "") + ": expected " + expected;
}

// The slot count must be a power of two, because slots are picked with size - 1 as a mask;
// growShortTexts keeps this by doubling.
ScoreParser::ScoreParser() { shortTexts.resize (256); }

// The views point into the Strings of `lines`, so the array must stay alive and unchanged while
// they are used.
ScoreParser::Lines ScoreParser::viewsOf (const juce::StringArray& lines)
{
    Lines views;
    views.reserve ((size_t) lines.size());
    for (const auto& line : lines)
        views.emplace_back (line.toRawUTF8(), line.getNumBytesAsUTF8());
    return views;
}

// Takes a 0-based index and stores a 1-based line number. It returns false so that callers can
// report and leave in one statement. An index at or past the last line means the text ran out; if
// no line has any content, the number given is 1.
bool ScoreParser::fail (const Lines& lines, int index, const juce::String& expected)
{
    failure.atEndOfText = index >= (int) lines.size();
    failure.lineNumber = index + 1;
    if (failure.atEndOfText)
    {
        // The text ended: name its last line with anything on it, where the
        // user sees the score stop.
        failure.lineNumber = 1;
        for (int i = (int) lines.size(); i > 0; --i)
            if (!trimmed (lines[(size_t) i - 1]).empty())
            {
                failure.lineNumber = i;
                break;
            }
    }
    failure.expected = expected;
    return false;
}

// Adds to `score` without clearing it, and on failure leaves the header fields and the blocks
// completed before the bad one in place. Pass a fresh score, and use it only when the result is
// true.
bool ScoreParser::parseScore (const juce::String& text, ParsedScore& score)
{
    failure = {};
    timeSignatureLine = 0;
    const char* utf8 = text.getCharPointer().getAddress();
    const auto lines = splitLines ({ utf8, std::strlen (utf8) });
    const int count = (int) lines.size();

    int index = 0;
    if (!header (lines, index, score))
        return false;

    while (index < count)
    {
        // Lines between blocks are skipped, among them voices beyond the number an instrument
        // declared.
        if (!trimmed (lines[(size_t) index]).starts_with (instrumentKey))
        {
            ++index;
            continue;
        }

        // The block is filled locally and moved in only on success, so a half-read instrument
        // never reaches the score.
        ParsedInstrument block;
        if (!instrument (lines, index, block))
            return false;
        score.instruments.push_back (std::move (block));
    }

    // The loop ends only with the index at the end of the lines, so this failure is reported as
    // the end of the text.
    if (score.instruments.empty())
        return fail (lines, index, "an " + quoted (instrumentKey) + " line: the score has no instrument block");

    return true;
}

// Unlike parseScore, the three public wrappers do not reset `failure`; what it holds applies to
// the call only after a false result.
bool ScoreParser::parseHeader (const juce::StringArray& lines, int& index, ParsedScore& score)
{
    return header (viewsOf (lines), index, score);
}

bool ScoreParser::parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& block)
{
    return instrument (viewsOf (lines), index, block);
}

// `index` must already be on a "voice:" line, as voice reads that line without checking it.
bool ScoreParser::parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& parsed, int64_t barCount)
{
    return voice (viewsOf (lines), index, parsed, barCount);
}

// Ends just past a total_bars line, or on the first instrument line without consuming it, since
// instrument reads the name from there. Other lines are passed over, and a repeated tempo or time
// signature replaces the earlier one. Header lines placed after total_bars are not read.
bool ScoreParser::header (const Lines& lines, int& index, ParsedScore& score)
{
    while (index < (int) lines.size())
    {
        const auto line = trimmed (lines[(size_t) index]);

        if (line.starts_with (tempoKey))
        {
            score.tempo = readDecimal (trimmed (line.substr (tempoKey.size())));
        }
        else if (line.starts_with (timeSignatureKey))
        {
            score.timeSignature = valueOf (line, timeSignatureKey);
            // Stored 1-based, so the 0 that parseScore sets means no such line was seen.
            timeSignatureLine = index + 1;
        }
        else if (line.starts_with (totalBarsKey))
        {
            score.totalBars = numberOf (line, totalBarsKey);
            ++index;
            return true;
        }
        else if (line.starts_with (instrumentKey))
        {
            return true;
        }

        ++index;
    }

    return fail (lines, index, "a " + quoted (totalBarsKey) + " or " + quoted (instrumentKey) + " line");
}

bool ScoreParser::instrument (const Lines& lines, int& index, ParsedInstrument& block)
{
    // The five lines must come in this order with nothing between them, not even a blank line. The
    // switch below goes by position in this array, so the two must change together.
    constexpr std::string_view keys[] = { instrumentKey, cellKey, startBarKey, endBarKey, voicesKey };
    const int count = (int) lines.size();

    for (size_t k = 0; k < std::size (keys); ++k)
    {
        const auto key = keys[k];
        const auto line = index < count ? trimmed (lines[(size_t) index]) : std::string_view();

        if (index >= count || !line.starts_with (key))
            return fail (lines, index, quoted (key) + (k > 0 ? " directly after " + quoted (keys[k - 1]) : juce::String()));

        switch (k)
        {
            case 0:
                block.name = valueOf (line, key);
                break;
            case 1:
                block.cell = valueOf (line, key);
                break;
            case 2:
                block.startBar = numberOf (line, key);
                break;
            case 3:
                block.endBar = numberOf (line, key);
                break;
            default:
                block.voiceCount = numberOf (line, key);
                break;
        }
        ++index;
    }

    // end_bar is exclusive: start_bar 1 and end_bar 5 make four bar lines a voice. Widening the
    // first operand before subtracting keeps extreme values from overflowing int.
    const auto barCount = (int64_t) block.endBar - block.startBar;

    // A voice count of zero or less reads no voices and still succeeds.
    while ((int) block.voices.size() < block.voiceCount)
    {
        // Passes over what lies before the next voice, including bar lines beyond the count the
        // previous voice was due.
        while (index < count)
        {
            const auto line = trimmed (lines[(size_t) index]);
            if (line.starts_with (instrumentKey))
                return true; // fewer voices than declared end here
            if (line.starts_with (voiceKey))
                break;
            ++index;
        }

        const auto voiceOf = juce::String (block.voices.size() + 1) + " of " + juce::String (block.voiceCount) + " of " +
                             quoted (std::string_view (block.name.toRawUTF8(), block.name.getNumBytesAsUTF8()));
        if (index >= count)
            return fail (lines, index, "a " + quoted (voiceKey) + " line for voice " + voiceOf);

        ParsedVoice parsed;
        if (!voice (lines, index, parsed, barCount))
        {
            // voice knows only the bar and cell at fault; the voice and instrument are added here,
            // while the line number stays as voice recorded it.
            failure.expected << " (voice " << voiceOf << ")";
            return false;
        }
        block.voices.push_back (std::move (parsed));
    }

    return true;
}

bool ScoreParser::voice (const Lines& lines, int& index, ParsedVoice& parsed, int64_t barCount)
{
    const int count = (int) lines.size();
    parsed.number = numberOf (trimmed (lines[(size_t) index]), voiceKey);
    ++index;
    // Keyed by text address, so a cached address must not be freed and reused for other text. The
    // cache lasts for this voice only, and `parsed` holds the Strings meanwhile.
    ScoreNotes::CellPitches notePitches;

    // A bar count of zero or less reads no bar lines. Only non-blank lines advance `read`, so
    // blank lines may stand between bars.
    for (int64_t read = 0; read < barCount;)
    {
        if (index >= count)
            return fail (lines, index, "bar line " + juce::String (read + 1) + " of " + juce::String (barCount) + " (end_bar - start_bar)");

        const auto line = trimmed (lines[(size_t) index]);
        // The index stays on this line so that instrument can start the next voice or end the
        // block with it.
        if (line.starts_with (voiceKey) || line.starts_with (instrumentKey))
            return true; // a short voice

        ++index;
        if (line.empty())
            continue;

        // Every non-blank line that gets here counts as a bar, even one in which splitCells finds
        // no cell.
        splitCells (line, parsed.bars.emplace_back());
        ++read;

        // A cell that starts a note must name one: a mistyped name would
        // otherwise turn into a rest without a word.
        const auto& cells = parsed.bars.back();
        for (size_t c = 0; c < cells.size(); ++c)
        {
            const char* text = cells[c].getCharPointer().getAddress();
            const bool single = text[0] != 0 && text[1] == 0;
            // These are the cells ScoreNotes::forEachNote takes as holding or ending a note; the
            // two tests must stay alike, or the check would reject cells the conversion accepts.
            if (text[0] == 0 || (single && (text[0] == '-' || text[0] == '_')))
                continue;
            const int pitch = notePitches.pitchOf (text);
            if (pitch < 0 || pitch > 127)
            {
                const std::string_view word (text, std::strcspn (text, " "));
                // The index has already moved past the bar line, hence the - 1. The word is cut at
                // the first space, as pitchOf does, so the message shows exactly what was looked
                // up.
                return fail (lines,
                             index - 1,
                             juce::String (pitch == -1 ? "a note name such as C4, F#3 or Bb2" : "a note from C-1 to G9") + " in cell " +
                                 juce::String (c + 1) + ", not " + quoted (word));
            }
        }
    }

    return true;
}

void ScoreParser::growShortTexts()
{
    std::vector<ShortTextSlot> old (shortTexts.size() * 2);
    // After the swap `old` holds the filled table and shortTexts the empty one of twice the size.
    // Entries must be placed anew, because the wider mask can change their slot.
    old.swap (shortTexts);
    const auto mask = shortTexts.size() - 1;
    for (auto& slot : old)
    {
        if (slot.key == 0)
            continue;
        // The shift keeps the top 24 bits of the product, which depend on all bytes of the key.
        // cellText must compute the slot in the same way, or stored texts would no longer be
        // found.
        auto i = (size_t) ((slot.key * 0x9e3779b97f4a7c15ull) >> 40) & mask;
        while (shortTexts[i].key != 0)
            i = (i + 1) & mask;
        shortTexts[i] = std::move (slot);
    }
}

// Returns the shared String for a text. The reference may point into shortTexts, which growth
// replaces, so copy it before the next call; splitCells does so at once.
const juce::String& ScoreParser::cellText (std::string_view text)
{
    static const juce::String empty;
    if (text.empty())
        return empty;

    if (text.size() < 8)
    {
        // Up to seven bytes are packed from the lowest byte up, with the length in the top byte:
        // "C4" becomes 0x0200000000003443. The length is at least 1 here, so a key is never 0, the
        // value that marks a free slot, and equal keys mean equal texts.
        uint64_t key = (uint64_t) text.size() << 56;
        for (size_t b = 0; b < text.size(); ++b)
            key |= (uint64_t) (unsigned char) text[b] << (8 * b);

        const auto mask = shortTexts.size() - 1;
        auto i = (size_t) ((key * 0x9e3779b97f4a7c15ull) >> 40) & mask;
        while (shortTexts[i].key != 0)
        {
            if (shortTexts[i].key == key)
                return shortTexts[i].text;
            i = (i + 1) & mask;
        }

        // Keeps the table at most half full, so that probing always meets a free slot: with 256
        // slots the 129th text triggers growth. The slot found above belongs to the old table, so
        // the lookup starts again after growing.
        if (2 * (shortTextCount + 1) > shortTexts.size())
        {
            growShortTexts();
            return cellText (text);
        }
        ++shortTextCount;
        shortTexts[i] = { key, toString (text) };
        return shortTexts[i].text;
    }

    if (const auto it = longTexts.find (text); it != longTexts.end())
        return it->second;

    // The key points into the stored String's own buffer, which never moves.
    auto stored = toString (text);
    const std::string_view storedKey (stored.toRawUTF8(), text.size());
    return longTexts.emplace (storedKey, std::move (stored)).first->second;
}

void ScoreParser::splitCells (std::string_view line, std::vector<juce::String>& cells)
{
    static const juce::String dash ("-"), underscore ("_");

    const char* p = line.data();
    const char* const end = p + line.size();

    // Room for every cell the line can hold, so the list grows once.
    size_t marks = 0;
    // Each cell uses up at least one of these marks, so their count is an upper bound: "|C4|-_"
    // has four marks and three cells.
    for (const char* q = p; q < end; ++q)
        marks += (*q == '|' || *q == '-' || *q == '_') ? 1 : 0;
    cells.reserve (marks);

    // '|', '-' and '_' never occur inside a multi-byte UTF-8 sequence, so
    // the line can be scanned byte by byte.
    while (p < end)
    {
        switch (*p)
        {
            case '|':
            {
                // The closing bar is consumed with its cell and does not open another: "|C4||D4|"
                // is two cells. A '-' between bars belongs to the cell's text, so "|C-1|" stays
                // whole, and "||" gives an empty cell.
                const auto* close = static_cast<const char*> (std::memchr (p + 1, '|', (size_t) (end - p - 1)));
                if (close == nullptr)
                    return; // an unclosed cell: the rest is ignored
                cells.push_back (cellText (trimmed ({ p + 1, (size_t) (close - p - 1) })));
                p = close + 1;
                break;
            }
            case '-':
                cells.push_back (dash);
                ++p;
                break;
            case '_':
                cells.push_back (underscore);
                ++p;
                break;
            default:
                ++p;
                break;
        }
    }
}

bool ScoreParser::isWellFormedText (std::string_view utf8) noexcept { return isWellFormedUtf8 (utf8); }

std::vector<juce::String> ScoreParser::splitBarLine (const juce::String& line)
{
    std::vector<juce::String> cells;
    splitCells (trimmed ({ line.toRawUTF8(), line.getNumBytesAsUTF8() }), cells);
    return cells;
}

// The general form, for any Unicode text; the string_view overload below falls back on it and has
// to give the same results.
int ScoreParser::noteNameToMidi (const juce::String& name)
{
    if (name.isEmpty())
        return -1;

    const auto text = name.trim().toUpperCase();
    auto p = text.getCharPointer();
    const int letterClass = pitchClassOf (p.getAndAdvance());
    if (letterClass < 0)
        return -1;

    int pitchClass = letterClass;
    // Upper-casing has turned a flat sign into 'B', so "Bb2" arrives as "BB2": 11 - 1 + 24 + 12 =
    // 46. The class may leave 0..11, as Cb gives -1, and the sum still lands on the right note:
    // Cb4 is 59.
    if (*p == '#' || *p == 'B')
    {
        pitchClass += *p == '#' ? 1 : -1;
        ++p;
    }

    if (p.isEmpty())
        return -1;

    return noteNumber (pitchClass, juce::String (p).getIntValue());
}

// Does the same work for plain ASCII without building a String, as this runs for each cell text
// the pitch cache misses.
int ScoreParser::noteNameToMidi (std::string_view word)
{
    const char* p = word.data();
    const char* end = p + word.size();

    // Trimming and case changes beyond ASCII are left to JUCE, and so is a word with a zero byte
    // inside.
    for (const char* q = p; q < end; ++q)
        if ((unsigned char) *q >= 0x80 || *q == 0)
            return noteNameToMidi (toString (word));

    while (p < end && isAsciiSpace ((unsigned char) *p))
        ++p;
    while (end > p && isAsciiSpace ((unsigned char) end[-1]))
        --end;
    if (p == end)
        return -1;

    const auto upper = [] (char c) { return c >= 'a' && c <= 'z' ? (char) (c - 'a' + 'A') : c; };
    int pitchClass = pitchClassOf (upper (*p++));
    if (pitchClass < 0)
        return -1;

    if (p < end && (*p == '#' || upper (*p) == 'B'))
    {
        pitchClass += *p == '#' ? 1 : -1;
        ++p;
    }

    // A letter with no octave text after it, such as "C" or "F#", is not a note name.
    if (p == end)
        return -1;

    if (const auto octave = asciiIntValue (p, end))
        return noteNumber (pitchClass, *octave);
    return noteNameToMidi (toString (word));
}
} // namespace brevora
