#pragma once

#include "engine/ShownSong.h"
#include "score/ScoreCheck.h"
#include "score/ScoreParser.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace brevora
{
class ArrangementView;
class FileActions;

// The score panel under the grid: a field for a score text, "Convert to MIDI",
// "Copy as Score" and "Clear", and a log in which every step reports itself.
// While the user types, the text is checked on a worker thread: the first
// error's line is marked in the field and its reason shown above it, or a
// valid score's summary. Parsing and writing are the score code's; the panel
// reports and hands the clips to the window's file actions.
class ScorePanel : public juce::Component, public juce::TextEditor::Listener, private juce::Timer
{
public:
    // Without file actions (a panel on its own) it converts nothing.
    ScorePanel (ShownSong& song, ArrangementView& view, FileActions* files);
    ~ScorePanel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The action of "Convert to MIDI": parse, write the MIDI file, load it
    // into the arrangement, logging each step.
    void convertScore();
    // The action of "Copy as Score": the selected clips (or the whole
    // arrangement) as score text on the clipboard, and what it could not
    // keep exactly in the log.
    void copyAsScore();
    void appendLog (const juce::String& line);

    bool parseScore (const juce::String& text, ParsedScore& score, ScoreParser::Failure* failure = nullptr);
    bool parseHeader (const juce::StringArray& lines, int& index, ParsedScore& score);
    bool parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& instrument);
    bool parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& voice, int64_t barCount);
    int noteNameToMidi (const juce::String& name);
    juce::File createScoreMidiFile (const ParsedScore& score, juce::String* limitError = nullptr);

    // Starts the check of the text once typing pauses.
    void textEditorTextChanged (juce::TextEditor&) override;
    void textEditorReturnKeyPressed (juce::TextEditor&) override {}
    void textEditorEscapeKeyPressed (juce::TextEditor&) override {}
    void textEditorFocusLost (juce::TextEditor&) override {}

    juce::TextEditor inputEditor;
    juce::TextEditor logEditor;
    juce::TextButton convertButton { "Convert to MIDI" };
    juce::TextButton clearButton { "Clear" };
    juce::TextButton copyButton { "Copy as Score" };
    // The live check: its message, and the mark over the error's line.
    juce::Label checkLabel;
    // Where "Copy as Score" puts the text; replaceable so that tests can watch it.
    std::function<void (const juce::String&)> copyToClipboard = [] (const juce::String& text)
    { juce::SystemClipboard::copyTextToClipboard (text); };

    // How long typing must pause before the text is checked.
    static constexpr int CheckDelayMs = 200;
    // The check last shown (state empty before any).
    const ScoreCheck& getShownCheck() const noexcept { return shownCheck; }
    // Where the error line's mark lies in the field, empty when none shows.
    juce::Rectangle<int> getErrorMarkBounds() const;

private:
    class ErrorLineMark;
    void timerCallback() override;
    void showCheck (const ScoreCheck& check);

    void loadIntoArrangement (const ParsedScore& score);
    // The tracks' instrument names, for the score's instrument lines.
    juce::StringArray instrumentNames() const;

    ShownSong& shown;
    ArrangementView& view;
    FileActions* files;

    std::unique_ptr<ErrorLineMark> errorMark;
    ScoreCheck shownCheck;
    uint64_t checkGeneration = 0; // of the newest text; older results are dropped
    juce::ThreadPool checker { juce::ThreadPoolOptions().withThreadName ("Score check").withNumberOfThreads (1) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScorePanel)
};
} // namespace brevora
