#pragma once

#include <juce_core/juce_core.h>

namespace brevora
{
// What the score panel shows while the user types: the first error of the
// text, with its line, or a summary of a valid score. Pure: it runs on a
// worker thread, away from the message thread and the audio thread.
struct ScoreCheck
{
    enum class State
    {
        empty, // nothing but white space: nothing to say
        valid,
        warning, // a valid score with a line read otherwise than written (line and lineRange name it)
        error
    };

    State state = State::empty;
    // "Line 5: expected ..." as the log gives it on "Convert to MIDI", or
    // "Valid score: 2 instruments, 8 bars" (and what the warning's line
    // is read as).
    juce::String message;
    int line = 0;                  // of the error or warning, 1-based
    juce::Range<int> lineRange {}; // that line's characters in the text

    static ScoreCheck of (const juce::String& text);

    // The characters of a line (1-based), its line break left out; lines end
    // at a line feed, a carriage return or both together, as the parser
    // splits them.
    static juce::Range<int> rangeOfLine (const juce::String& text, int line);
};
} // namespace brevora
