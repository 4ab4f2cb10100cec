#pragma once

#include "score/ScoreParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevora
{
class BrevoraVSTEditor;

// The score panel under the grid: a field for a score text, "Convert to MIDI"
// and "Clear", and a log in which every step of a conversion reports itself.
// Parsing and writing are ScoreParser's and ScoreMidiWriter's; the panel
// reports and hands the clips read back to the editor.
class Parser : public juce::Component, public juce::TextEditor::Listener
{
public:
    explicit Parser (BrevoraVSTEditor* owner);
    ~Parser() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The action of "Convert to MIDI": parse, write the MIDI file, load it
    // into the arrangement, logging each step.
    void convertScore();
    void appendLog (const juce::String& line);

    bool parseScore (const juce::String& text, ParsedScore& score, ScoreParser::Failure* failure = nullptr);
    bool parseHeader (const juce::StringArray& lines, int& index, ParsedScore& score);
    bool parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& instrument);
    bool parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& voice, int64_t barCount);
    int noteNameToMidi (const juce::String& name);
    juce::File createScoreMidiFile (const ParsedScore& score, juce::String* limitError = nullptr);

    void textEditorTextChanged (juce::TextEditor&) override {}
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    BrevoraVSTEditor* editor;
    juce::TextEditor inputEditor;
    juce::TextEditor logEditor;
    juce::TextButton convertButton { "Convert to MIDI" };
    juce::TextButton clearButton { "Clear" };

private:
    void loadIntoArrangement (const ParsedScore& score);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Parser)
};
} // namespace brevora
