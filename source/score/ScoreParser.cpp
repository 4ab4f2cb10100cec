#include "score/ScoreParser.h"

namespace brevora
{
namespace
{
    const juce::String tempoKey ("tempo:");
    const juce::String timeSignatureKey ("time_signature:");
    const juce::String totalBarsKey ("total_bars:");
    const juce::String instrumentKey ("instrument:");
    const juce::String cellKey ("cell:");
    const juce::String startBarKey ("start_bar:");
    const juce::String endBarKey ("end_bar:");
    const juce::String voicesKey ("voices:");
    const juce::String voiceKey ("voice:");

    juce::String quoted (const juce::String& s) { return "\"" + s + "\""; }

    // The rest of a (trimmed) line after its keyword, trimmed.
    juce::String valueOf (const juce::String& line, const juce::String& key) { return line.substring (key.length()).trim(); }

    bool isAsciiSpace (unsigned char c) noexcept { return c == ' ' || (c >= 9 && c <= 13); }

    // Whitespace as juce::String::trim sees it, at the code point starting at p.
    bool isSpaceAt (const char* p) noexcept
    {
        const auto c = (unsigned char) *p;
        return c < 0x80 ? isAsciiSpace (c) : juce::CharPointer_UTF8 (p).isWhitespace();
    }

    const char* nextCodePoint (const char* p, const char* end) noexcept
    {
        ++p;
        while (p < end && ((unsigned char) *p & 0xc0) == 0x80)
            ++p;
        return p;
    }

    const char* previousCodePoint (const char* p, const char* begin) noexcept
    {
        --p;
        while (p > begin && ((unsigned char) *p & 0xc0) == 0x80)
            --p;
        return p;
    }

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
        const auto n = (int64_t) pitchClass + 12 * (int64_t) octave + 12;
        return (int) juce::jlimit<int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(), n);
    }

    // juce::String::getIntValue on ASCII text: whitespace, an optional minus,
    // digits; the value wraps at 32 bits as JUCE's does.
    int asciiIntValue (const char* p, const char* end) noexcept
    {
        while (p < end && isAsciiSpace ((unsigned char) *p))
            ++p;
        const bool negative = p < end && *p == '-';
        if (negative)
            ++p;
        uint32_t v = 0;
        for (; p < end && *p >= '0' && *p <= '9'; ++p)
            v = v * 10 + (uint32_t) (*p - '0');
        return (int) (negative ? 0u - v : v);
    }
} // namespace

juce::String ScoreParser::Failure::describe() const
{
    return "Line " + juce::String (lineNumber) + (atEndOfText ? " (end of text)" : "") + ": expected " + expected;
}

bool ScoreParser::fail (const juce::StringArray& lines, int index, const juce::String& expected)
{
    failure.lineNumber = index + 1;
    failure.atEndOfText = index >= lines.size();
    failure.expected = expected;
    return false;
}

bool ScoreParser::parseScore (const juce::String& text, ParsedScore& score)
{
    failure = {};
    cellTexts.clear();

    juce::StringArray lines;
    lines.addLines (text);

    int index = 0;
    if (!parseHeader (lines, index, score))
        return false;

    while (index < lines.size())
    {
        if (!lines[index].trim().startsWith (instrumentKey))
        {
            ++index;
            continue;
        }

        ParsedInstrument instrument;
        if (!parseInstrument (lines, index, instrument))
            return false;
        score.instruments.push_back (std::move (instrument));
    }

    if (score.instruments.empty())
        return fail (lines, index, "an " + quoted (instrumentKey) + " line: the score has no instrument block");

    return true;
}

bool ScoreParser::parseHeader (const juce::StringArray& lines, int& index, ParsedScore& score)
{
    while (index < lines.size())
    {
        const auto line = lines[index].trim();

        if (line.startsWith (tempoKey))
        {
            score.tempo = valueOf (line, tempoKey).getIntValue();
        }
        else if (line.startsWith (timeSignatureKey))
        {
            score.timeSignature = valueOf (line, timeSignatureKey);
        }
        else if (line.startsWith (totalBarsKey))
        {
            score.totalBars = valueOf (line, totalBarsKey).getIntValue();
            ++index;
            return true;
        }
        else if (line.startsWith (instrumentKey))
        {
            return true;
        }

        ++index;
    }

    return fail (lines, index, "a " + quoted (totalBarsKey) + " or " + quoted (instrumentKey) + " line");
}

bool ScoreParser::parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& instrument)
{
    const juce::String* const keys[] = { &instrumentKey, &cellKey, &startBarKey, &endBarKey, &voicesKey };

    for (size_t k = 0; k < std::size (keys); ++k)
    {
        const auto& key = *keys[k];
        const auto line = index < lines.size() ? lines[index].trim() : juce::String();

        if (index >= lines.size() || !line.startsWith (key))
            return fail (lines, index, quoted (key) + (k > 0 ? " directly after " + quoted (*keys[k - 1]) : juce::String()));

        const auto value = valueOf (line, key);
        switch (k)
        {
            case 0:
                instrument.name = value;
                break;
            case 1:
                instrument.cell = value;
                break;
            case 2:
                instrument.startBar = value.getIntValue();
                break;
            case 3:
                instrument.endBar = value.getIntValue();
                break;
            default:
                instrument.voiceCount = value.getIntValue();
                break;
        }
        ++index;
    }

    const auto barCount = (int64_t) instrument.endBar - instrument.startBar;

    while ((int) instrument.voices.size() < instrument.voiceCount)
    {
        while (index < lines.size())
        {
            const auto line = lines[index].trim();
            if (line.startsWith (instrumentKey))
                return true; // fewer voices than declared end here
            if (line.startsWith (voiceKey))
                break;
            ++index;
        }

        const auto voiceOf =
            juce::String (instrument.voices.size() + 1) + " of " + juce::String (instrument.voiceCount) + " of " + quoted (instrument.name);
        if (index >= lines.size())
            return fail (lines, index, "a " + quoted (voiceKey) + " line for voice " + voiceOf);

        ParsedVoice voice;
        if (!parseVoice (lines, index, voice, barCount))
        {
            failure.expected << " (voice " << voiceOf << ")";
            return false;
        }
        instrument.voices.push_back (std::move (voice));
    }

    return true;
}

bool ScoreParser::parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& voice, int64_t barCount)
{
    voice.number = valueOf (lines[index].trim(), voiceKey).getIntValue();
    ++index;

    for (int64_t read = 0; read < barCount;)
    {
        if (index >= lines.size())
            return fail (lines, index, "bar line " + juce::String (read + 1) + " of " + juce::String (barCount) + " (end_bar - start_bar)");

        const auto line = lines[index].trim();
        if (line.startsWith (voiceKey) || line.startsWith (instrumentKey))
            return true; // a short voice

        ++index;
        if (line.isEmpty())
            continue;

        voice.bars.push_back (splitBarLine (line));
        ++read;
    }

    return true;
}

const juce::String& ScoreParser::cellText (const char* begin, const char* end)
{
    while (begin < end && isSpaceAt (begin))
        begin = nextCodePoint (begin, end);
    while (end > begin)
    {
        const auto* last = previousCodePoint (end, begin);
        if (!isSpaceAt (last))
            break;
        end = last;
    }

    const std::string_view key (begin, (size_t) (end - begin));
    if (const auto it = cellTexts.find (key); it != cellTexts.end())
        return it->second;

    // The key points into the stored String's own buffer, which never moves.
    juce::String text { juce::CharPointer_UTF8 (begin), juce::CharPointer_UTF8 (end) };
    const std::string_view storedKey (text.toRawUTF8(), key.size());
    return cellTexts.emplace (storedKey, std::move (text)).first->second;
}

std::vector<juce::String> ScoreParser::splitBarLine (const juce::String& line)
{
    static const juce::String dash ("-"), underscore ("_");

    std::vector<juce::String> cells;
    const char* p = line.toRawUTF8();
    const char* const end = p + line.getNumBytesAsUTF8();

    // '|', '-' and '_' never occur inside a multi-byte UTF-8 sequence, so
    // the line can be scanned byte by byte.
    while (p < end)
    {
        switch (*p)
        {
            case '|':
            {
                const auto* close = static_cast<const char*> (std::memchr (p + 1, '|', (size_t) (end - p - 1)));
                if (close == nullptr)
                    return cells; // an unclosed cell: the rest is ignored
                cells.push_back (cellText (p + 1, close));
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
    return cells;
}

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
    if (*p == '#' || *p == 'B')
    {
        pitchClass += *p == '#' ? 1 : -1;
        ++p;
    }

    if (p.isEmpty())
        return -1;

    return noteNumber (pitchClass, juce::String (p).getIntValue());
}

int ScoreParser::noteNameToMidi (std::string_view word)
{
    const char* p = word.data();
    const char* end = p + word.size();

    for (const char* q = p; q < end; ++q)
        if ((unsigned char) *q >= 0x80 || *q == 0)
            return noteNameToMidi (juce::String (juce::CharPointer_UTF8 (word.data()), word.size()));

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

    if (p == end)
        return -1;

    return noteNumber (pitchClass, asciiIntValue (p, end));
}
} // namespace brevora
