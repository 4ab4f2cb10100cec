#pragma once

#include "score/ParsedScore.h"

#include <string_view>
#include <unordered_map>

namespace brevora
{
// Reads the score text format into a ParsedScore. Each function starts at the
// line `index` points to and leaves it at the first line it did not consume.
// On failure, getFailure() says at which line and what was expected there.
//
// The work is done on views of the UTF-8 text, line by line, so that a large
// score makes no String per line; cells with the same text share one String.
class ScoreParser
{
public:
    struct Failure
    {
        int lineNumber = 0; // 1-based; when the text ended, its last line with anything on it
        bool atEndOfText = false;
        juce::String expected;

        // "Line 5: expected ..." or "Line 9 (end of text): expected ...".
        juce::String describe() const;
    };

    ScoreParser();

    bool parseScore (const juce::String& text, ParsedScore& score);
    bool parseHeader (const juce::StringArray& lines, int& index, ParsedScore& score);
    bool parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& instrument);
    // barCount is endBar - startBar, which needs more than 32 bits.
    bool parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& voice, int64_t barCount);

    const Failure& getFailure() const noexcept { return failure; }
    // The line (1-based) of the time_signature line the score took, 0 when it has none.
    int getTimeSignatureLine() const noexcept { return timeSignatureLine; }

    // The MIDI note number of a name such as C4 (60), Bb3 or c#5; -1 when the
    // text is not a note name. Not limited to 0..127.
    static int noteNameToMidi (const juce::String& name);

    // The same for one word given as UTF-8 bytes; used for every cell of a
    // conversion, so it avoids making a String when the word is plain ASCII.
    static int noteNameToMidi (std::string_view utf8Word);

    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates
    // or code points past U+10FFFF) without NULs: text from a text field
    // always is; a file may not be, and is refused rather than guessed at.
    static bool isWellFormedText (std::string_view utf8) noexcept;

    // The cells of one bar line.
    std::vector<juce::String> splitBarLine (const juce::String& line);

private:
    using Lines = std::vector<std::string_view>;

    struct ShortTextSlot
    {
        uint64_t key = 0; // the text's bytes and length; 0 marks a free slot
        juce::String text;
    };

    Failure failure;
    int timeSignatureLine = 0;
    // Cells repeat a great deal; equal texts share one String buffer. Texts
    // of up to 7 bytes (note names) are found by their bytes in an open
    // table, longer ones in a map keyed by views of the stored Strings.
    std::vector<ShortTextSlot> shortTexts;
    size_t shortTextCount = 0;
    std::unordered_map<std::string_view, juce::String> longTexts;

    static Lines viewsOf (const juce::StringArray& lines);
    bool header (const Lines& lines, int& index, ParsedScore& score);
    bool instrument (const Lines& lines, int& index, ParsedInstrument& instrument);
    bool voice (const Lines& lines, int& index, ParsedVoice& voice, int64_t barCount);
    bool fail (const Lines& lines, int index, const juce::String& expected);
    void splitCells (std::string_view trimmedLine, std::vector<juce::String>& cells);
    const juce::String& cellText (std::string_view trimmedText);
    void growShortTexts();
};
} // namespace brevora
