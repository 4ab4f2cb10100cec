/*
 * Turns the text in the score field into clips and clips back into score text, reporting the steps
 * in the log. Typing restarts a timer; when it runs out, the text goes to a pool of one thread,
 * and the result returns by the message thread to the label and the line mark, with
 * checkGeneration telling whether it still belongs to the newest text. Converting parses the text,
 * writes a MIDI file and then loads clips built from the parsed score. The arrangement is replaced
 * only as the last of these steps, so a conversion that stops on an error leaves it as it was.
 */
#include "scorepanel/ScorePanel.h"

#include "engine/Counted.h"
#include "look/Palette.h"

#include "arrangement/ArrangementView.h"
#include "engine/Instruments.h"
#include "files/FileActions.h"
#include "midifiles/ArrangementFit.h"
#include "midifiles/MidiManager.h"
#include "score/ScoreClips.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreReport.h"
#include "score/ScoreTextWriter.h"

namespace brevora
{
// A translucent band over the line of the text field that holds the check's
// error. It follows the text as the field scrolls or rewraps.
class ScorePanel::ErrorLineMark : public juce::Component, private juce::Timer
{
public:
    // The mark becomes a child of the field, so its bounds are in the field's own coordinates, and
    // it stays hidden until show(). The field is kept by reference and must outlive the mark:
    // ScorePanel declares inputEditor before errorMark, so the mark is destroyed first.
    explicit ErrorLineMark (juce::TextEditor& f)
        : field (f)
    {
        // Clicks go through to the text, so the caret can still be put on the marked line.
        setInterceptsMouseClicks (false, false);
        field.addChildComponent (this);
    }

    // The range is stored before place() is called, which reads it. Calling this while the mark
    // already shows moves it to the new line and restarts the timer.
    void show (juce::Range<int> range)
    {
        line = range;
        place();
        setVisible (true);
        startTimer (200);
    }

    // The timer runs only while the mark shows, so a hidden mark does not keep asking the field
    // for positions.
    void hide()
    {
        stopTimer();
        setVisible (false);
    }

    void paint (juce::Graphics& g) override
    {
        g.setColour (Palette::danger.withAlpha (0.35f));
        g.fillAll();
    }

    // The line's text where it has any (over all its wrapped rows), else the
    // caret's place at its start; across the whole field.
    void place()
    {
        // A wrapped line gives one rectangle per row; getBounds() is the box around them all. An
        // empty line has no rectangles, and the caret's place at the line's start stands in.
        auto rows = field.getTextBounds (line).getBounds();
        if (rows.isEmpty())
            rows = field.getCaretRectangleForCharIndex (line.getStart());
        setBounds (0, rows.getY(), field.getWidth(), std::max (1, rows.getHeight()));
        // Taken together with the new bounds: timerCallback() measures later scrolling against
        // this value, so the two must match.
        textTop = topOfText();
    }

private:
    juce::TextEditor& field;
    juce::Range<int> line;
    int textTop = 0;

    // Where the text's first character lies: it moves as the field scrolls.
    // Cheap to ask, unlike the bounds of a line deep in a long score.
    int topOfText() const { return field.getCaretRectangleForCharIndex (0).getY(); }

    // Moves the band by as much as the text has moved, without asking for the line's bounds again.
    // If the text's top was at 4 and is now at -26, a band at 100 goes to 100 - 26 - 4 = 70. This
    // covers scrolling only; after a change of width ScorePanel::resized() calls place().
    void timerCallback() override
    {
        if (const auto top = topOfText(); top != textTop)
        {
            setTopLeftPosition (0, getY() + top - textTop);
            textTop = top;
        }
    }
};

// None of the three arguments is owned. The song and the arrangement view are held by reference
// and must outlive the panel; fileActions may be null, which loadIntoArrangement() tests.
ScorePanel::ScorePanel (ShownSong& song, ArrangementView& arrangement, FileActions* fileActions)
    : shown (song)
    , view (arrangement)
    , files (fileActions)
{
    addAndMakeVisible (logEditor);
    logEditor.setMultiLine (true, true);
    logEditor.setReadOnly (true);
    logEditor.setScrollbarsShown (true);
    logEditor.setCaretVisible (false);
    logEditor.setPopupMenuEnabled (false);
    logEditor.setColour (juce::TextEditor::backgroundColourId, Palette::panelBackground);
    logEditor.setColour (juce::TextEditor::textColourId, Palette::logText);
    logEditor.setColour (juce::TextEditor::outlineColourId, Palette::hintText);
    logEditor.setFont (juce::FontOptions (13.0f, juce::Font::plain));

    addAndMakeVisible (inputEditor);
    inputEditor.setMultiLine (true, true);
    inputEditor.setReturnKeyStartsNewLine (true);
    inputEditor.setPopupMenuEnabled (true);
    inputEditor.setScrollbarsShown (true);
    inputEditor.setColour (juce::TextEditor::backgroundColourId, Palette::panelBackground);
    inputEditor.setColour (juce::TextEditor::textColourId, Palette::text);
    inputEditor.setColour (juce::TextEditor::outlineColourId, Palette::outline);
    inputEditor.setColour (juce::TextEditor::focusedOutlineColourId, Palette::dropHighlight);
    inputEditor.setFont (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 13.0f, juce::Font::plain));
    // Edits reach textEditorTextChanged() this way; the destructor takes the listener off again.
    inputEditor.addListener (this);
    inputEditor.setTextToShowWhenEmpty ("Paste orchestral score here...", Palette::hintText);

    addAndMakeVisible (convertButton);
    addAndMakeVisible (clearButton);
    convertButton.setColour (juce::TextButton::buttonColourId, Palette::confirm);
    convertButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    clearButton.setColour (juce::TextButton::buttonColourId, Palette::danger);
    clearButton.setColour (juce::TextButton::textColourOffId, Palette::text);

    addAndMakeVisible (copyButton);
    copyButton.setColour (juce::TextButton::textColourOffId, Palette::text);
    copyButton.setTooltip ("Copy the selected clips, or the whole arrangement, as score text");
    copyButton.onClick = [this] { copyAsScore(); };
    addAndMakeVisible (checkLabel);
    checkLabel.setFont (juce::FontOptions (13.0f, juce::Font::plain));
    checkLabel.setMinimumHorizontalScale (1.0f);
    errorMark = std::make_unique<ErrorLineMark> (inputEditor);

    convertButton.setTooltip ("Turn the score into clips, one track per instrument (replaces the arrangement; Undo brings it back)");
    clearButton.setTooltip ("Empty the score field and the log");
    convertButton.onClick = [this] { convertScore(); };
    clearButton.onClick = [this]
    {
        inputEditor.clear();
        logEditor.clear();
        // Without this call the message and the mark of the removed text would stay. It raises the
        // generation, which drops a check still under way, and has the empty text checked.
        textEditorTextChanged (inputEditor); // clearing tells no listener
    };

    // The greeting is laid out once, at a width like the one it gets: at no
    // width at all every letter would be a line of its own, which costs a
    // window opening several milliseconds.
    logEditor.setSize (600, 100);
    logEditor.setText ("=== MIDI Score Parser ===\nPaste orchestral score in the text format, then click 'Convert to MIDI'", false);
    logEditor.moveCaretToEnd();
}

// Queued checks are dropped and a running one is waited for, with no time limit (-1), before the
// members are destroyed. A result already posted to the message thread finds its SafePointer null
// and does nothing.
ScorePanel::~ScorePanel()
{
    inputEditor.removeListener (this);
    checker.removeAllJobs (true, -1);
}

void ScorePanel::paint (juce::Graphics& g)
{
    g.fillAll (Palette::panelBackground);
    g.setColour (Palette::hintText);
    g.drawRect (getLocalBounds(), 1);
}

// Each strip is cut from what the one before it left, so the order of the calls is the layout. In
// a panel of 800 by 300 the buttons take 100, 150 and 130 of 790 pixels and the label gets the
// remaining 410. Below the top row 250 pixels are left: 150 for the score, 5 for the gap and 95
// for the log.
void ScorePanel::resized()
{
    auto area = getLocalBounds().reduced (5);
    auto top = area.removeFromTop (35);
    clearButton.setBounds (top.removeFromRight (100).reduced (2));
    convertButton.setBounds (top.removeFromRight (150).reduced (2));
    copyButton.setBounds (top.removeFromRight (130).reduced (2));
    checkLabel.setBounds (top);

    area.removeFromTop (5);
    inputEditor.setBounds (area.removeFromTop (area.getHeight() * 60 / 100));
    if (errorMark != nullptr && errorMark->isVisible())
        errorMark->place(); // the text wraps anew
    area.removeFromTop (5);
    logEditor.setBounds (area);
}

// The line break goes before a new line and only when there is text, so the log neither starts nor
// ends with an empty line. Moving the caret to the end brings the newest line into view.
void ScorePanel::appendLog (const juce::String& line)
{
    auto text = logEditor.getText();
    if (text.isNotEmpty())
        text << "\n";
    text << line;
    logEditor.setText (text, true);
    logEditor.moveCaretToEnd();
}

// The generation rises at once, not when the timer fires, so a result that arrives during the
// pause is already out of date. Starting a running timer again resets it: with keys at 0, 100 and
// 150 ms the check begins at about 350 ms.
void ScorePanel::textEditorTextChanged (juce::TextEditor&)
{
    ++checkGeneration;
    startTimer (CheckDelayMs);
}

void ScorePanel::timerCallback()
{
    // JUCE timers repeat, and one check per pause is wanted.
    stopTimer();
    // Text and generation are read together on the message thread, and the job gets its own
    // copies. If it starts with generation 7 and a key makes it 8, the result for 7 is dropped.
    const auto generation = checkGeneration;
    checker.addJob (
        [text = inputEditor.getText(), generation, safe = juce::Component::SafePointer<ScorePanel> (this)]
        {
            // The worker touches no component. It hands the result to the message thread, where
            // the SafePointer can be tested and the panel used without the panel being destroyed
            // in between.
            auto check = ScoreCheck::of (text);
            juce::MessageManager::callAsync (
                [safe, generation, check = std::move (check)]
                {
                    // A result for text that has changed since is not shown.
                    if (safe != nullptr && safe->checkGeneration == generation)
                        safe->showCheck (check);
                });
        });
}

// A warning is marked and coloured just as an error is; other states hide the mark, which also
// stops its timer. The message is set in every state.
void ScorePanel::showCheck (const ScoreCheck& check)
{
    shownCheck = check;
    checkLabel.setText (check.message, juce::dontSendNotification);
    const bool marked = check.state == ScoreCheck::State::error || check.state == ScoreCheck::State::warning;
    checkLabel.setColour (juce::Label::textColourId, marked ? Palette::checkError : Palette::checkValid);
    if (marked)
        errorMark->show (check.lineRange);
    else
        errorMark->hide();
}

juce::Rectangle<int> ScorePanel::getErrorMarkBounds() const
{
    return errorMark->isVisible() ? errorMark->getBounds() : juce::Rectangle<int>();
}

void ScorePanel::copyAsScore()
{
    bool selectedOnly = false;
    const auto clips = view.clipsForScore (selectedOnly);
    // The song's meter and tempo, whatever tempo a host plays it at.
    const auto written = ScoreTextWriter::write (clips, instrumentNames(), shown.timing());
    const juce::String what = selectedOnly ? "the selected clips" : "the arrangement";
    // Returning here leaves the clipboard's content as it was.
    if (written.text.isEmpty())
    {
        appendLog ("ERROR: Nothing to copy: no notes in " + what);
        return;
    }

    copyToClipboard (written.text);
    appendLog ("Copied " + what + " as score text: " + juce::String (written.instruments) + " instruments, " + juce::String (written.bars) +
               " bars, " + juce::String (written.notes) + " notes");
    for (const auto& change : written.changes)
        appendLog ("NOTE: " + change);
}

// Text made only of spaces is not empty and goes on to the parser. Each failure before
// loadIntoArrangement() logs its reason and returns.
void ScorePanel::convertScore()
{
    const auto text = inputEditor.getText();
    if (text.isEmpty())
    {
        appendLog ("ERROR: No text to parse");
        return;
    }

    appendLog ("Parsing score...");
    ParsedScore score;
    ScoreParser::Failure failure;
    if (!parseScore (text, score, &failure))
    {
        appendLog ("ERROR: Failed to parse score. Check format.");
        appendLog ("  " + failure.describe());
        return;
    }

    for (const auto& line : ScoreReport::summaryLines (score))
        appendLog (line);

    appendLog ("Converting to MIDI...");
    juce::String limitError;
    const auto file = createScoreMidiFile (score, &limitError);
    // Tested before the file, as it names the exact limit; the test for the file below catches
    // failures that set no limit error.
    if (limitError.isNotEmpty())
    {
        appendLog ("ERROR: The score cannot be written as MIDI: " + limitError);
        return;
    }
    if (!file.existsAsFile())
    {
        appendLog ("ERROR: Failed to create MIDI file");
        return;
    }

    appendLog ("MIDI file created: " + file.getFullPathName());
    appendLog ("Loading into VST...");
    loadIntoArrangement (score);
}

// Without file actions, or when they have no MIDI manager, this returns without a word, and
// "Loading into VST..." stays the last line of the log.
void ScorePanel::loadIntoArrangement (const ParsedScore& score)
{
    if (files == nullptr || files->getMidiManager() == nullptr)
        return;

    // The clips come from the score itself, so that voices sounding one pitch
    // at once keep their full lengths; the MIDI file has to interleave them.
    std::vector<ClipData> clips;
    const auto result = ScoreClips::clipsOf (score, clips);
    if (result != ScoreClips::Result::clips)
    {
        appendLog ("ERROR: Failed to import MIDI");
        if (result == ScoreClips::Result::tooLarge)
            appendLog ("ERROR: The score holds more than an arrangement keeps (" + MidiManager::limitsText() + ")");
        return;
    }

    // What the editor cannot show is said, not loaded out of sight; the
    // timeline is in the bars of the score's meter, which the song takes.
    const auto timing = score.timing();
    const auto endQuarter = timing.maxTimelineQuarters();
    const auto fitted = ArrangementFit::fit (clips, MaxTracks, endQuarter);
    for (const auto& line : fitted.describe (MaxTracks, endQuarter, timing))
        appendLog ("WARNING: " + line);
    // The warnings above have already said what was left out. Returning before
    // replaceArrangement() keeps the clips the arrangement has.
    if (clips.empty())
    {
        appendLog ("ERROR: Nothing of the score fits the editor");
        return;
    }

    const int needed = ScoreReport::tracksNeeded (clips);
    appendLog ("Creating clips from loaded data:");
    for (const auto& clip : clips)
        appendLog (ScoreReport::clipLine (clip));

    // The names come from the score's instruments, not from the fitted clips, so a score with more
    // than MaxTracks instruments still hands over all its names.
    juce::StringArray names;
    for (const auto& instrument : score.instruments)
        names.add (instrument.name);
    // Must be read before the replacement; afterwards it would count the new clips.
    const auto replaced = view.clipCount();
    // Every clip goes, so the song takes the score's meter and tempo (4/4 and
    // 120 when it names none) in the same undo step.
    files->replaceArrangement (clips, needed, "Convert Score", &names, timing);
    if (replaced > 0)
        appendLog ("NOTE: The score replaced the arrangement's " + counted ((int) replaced, "clip", "clips") +
                   "; Undo (Ctrl+Z) brings them back");

    // The tracks the arrangement has for the score: never more than the editor's.
    const int tracks = std::min (needed, MaxTracks);
    appendLog ("SUCCESS: Score loaded into VST (" + juce::String (clips.size()) + " clips, " + juce::String (tracks) + " tracks)");
}

// Entry t names track t + 1, the order ScoreTextWriter::write() expects. The loop ends at the
// shorter of numTracks and the settings' list, so it does not read past that list.
juce::StringArray ScorePanel::instrumentNames() const
{
    // As the track headers show them: read from the song.
    juce::StringArray names;
    const auto& a = shown.get();
    for (int t = 0; t < a.numTracks && t < (int) a.settings.tracks.size(); ++t)
    {
        const auto* name = Instruments::nameOf (a.settings.tracks[(size_t) t].instrument);
        // An unknown instrument still takes up an entry; skipping it would move each later name
        // one track forward.
        names.add (name != nullptr ? name : "");
    }
    return names;
}

// `failure` may be null. It is written only when parsing fails, so after a success it holds
// whatever it held before.
bool ScorePanel::parseScore (const juce::String& text, ParsedScore& score, ScoreParser::Failure* failure)
{
    ScoreParser parser;
    const bool ok = parser.parseScore (text, score);
    if (!ok && failure != nullptr)
        *failure = parser.getFailure();
    return ok;
}

// This and the next two calls each use a parser of their own, so nothing carries over between them
// except what the caller passes on in `index` and the output argument. A failure's reason goes
// away with that parser; only the bool comes back.
bool ScorePanel::parseHeader (const juce::StringArray& lines, int& index, ParsedScore& score)
{
    return ScoreParser().parseHeader (lines, index, score);
}

bool ScorePanel::parseInstrument (const juce::StringArray& lines, int& index, ParsedInstrument& instrument)
{
    return ScoreParser().parseInstrument (lines, index, instrument);
}

bool ScorePanel::parseVoice (const juce::StringArray& lines, int& index, ParsedVoice& voice, int64_t barCount)
{
    return ScoreParser().parseVoice (lines, index, voice, barCount);
}

int ScorePanel::noteNameToMidi (const juce::String& name) { return ScoreParser::noteNameToMidi (name); }

juce::File ScorePanel::createScoreMidiFile (const ParsedScore& score, juce::String* limitError)
{
    return ScoreMidiWriter::createScoreMidiFile (score, limitError);
}
} // namespace brevora
