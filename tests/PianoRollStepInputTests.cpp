#include "EditorTestSupport.h"
#include "PianoRollFixture.h"
#include "look/Palette.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;

namespace
{
// An editor with a clip open in the piano roll, and a keyboard played into the
// processor's MIDI input block by block, as a host runs it at 48 kHz.
struct StepHarness : EditorHarness
{
    static constexpr int BlockSize = 512;
    static constexpr double SampleRate = 48000.0;
    juce::AudioBuffer<float> audio { 2, BlockSize };
    int64_t clock = 0; // samples run
    ClipComponent* clip = nullptr;

    // Clips given before the one opened (placed first, so that it can meet them).
    explicit StepHarness (int startQ = 0, int lengthQ = 4, std::vector<ClipRecord> others = {})
    {
        processor.prepareToPlay (SampleRate, BlockSize);
        for (auto& other : others)
            SongCommands (processor.getSong()).addClip (std::move (other));
        clip = arrangementOf (*editor).addClip (1, startQ, lengthQ);
        processor.getSong().clearHistory(); // the song is where the test starts
        rollsOf (*editor).open (clip);
    }

    PianoRollComponent& roll() { return *parts (*editor).pianoRoll; }
    ClipRecord record() const { return clip->clip().record; }
    std::vector<MidiNote> notes() const { return record().notes; }

    struct Key
    {
        double ms; // from now, by the audio clock
        int pitch, velocity;
    };
    // Strikes the keys at their times, block by block, then lets the
    // processor's timer hand what came to the window.
    void play (std::initializer_list<Key> keys)
    {
        const auto start = clock;
        const auto sampleOf = [start] (const Key& k) { return start + (int64_t) std::llround (k.ms * SampleRate / 1000.0); };
        int64_t end = clock + 1;
        for (const auto& k : keys)
            end = std::max (end, sampleOf (k) + 1);
        while (clock < end)
        {
            juce::MidiBuffer midi;
            for (const auto& k : keys)
                if (const auto s = sampleOf (k); s >= clock && s < clock + BlockSize)
                    midi.addEvent (juce::MidiMessage::noteOn (1, k.pitch, (juce::uint8) k.velocity), (int) (s - clock));
            processor.processBlock (audio, midi);
            clock += BlockSize;
        }
        pumpMessages (300);
    }

    void press (int keyCode) { EXPECT_TRUE (roll().keyPressed (juce::KeyPress (keyCode))); }
    void setGrid (int id) { probe (roll()).gridBox.setSelectedId (id, juce::dontSendNotification); }
};

constexpr int Eighth = 2, Sixteenth = 3; // the grid menu's ids
} // namespace

// Keys struck within 50 ms of each other (by the audio clock) are one chord at
// the cursor, each a grid step long with its velocity; a key 300 ms later is
// the next chord, a grid step on. Each chord is one undoable step, and what
// it adds is not selected.
TEST (StepInput, ChordsGoInAtTheCursorOneGridStepLong)
{
    StepHarness h;
    ASSERT_TRUE (rollsOf (*h.editor).isOpen());
    EXPECT_EQ (h.roll().getStepCursor(), 0);
    h.setGrid (Sixteenth);

    h.play ({ { 0.0, 60, 100 }, { 20.0, 64, 80 }, { 320.0, 67, 90 } });
    const std::vector<MidiNote> both { { 60, 0, 240, 100 }, { 64, 0, 240, 80 }, { 67, 240, 240, 90 } };
    EXPECT_EQ (h.notes(), both);
    EXPECT_EQ (h.roll().copyOfEditNotes(), both);
    EXPECT_EQ (h.roll().getStepCursor(), 480);
    EXPECT_TRUE (h.roll().selectedGroup().empty());
    EXPECT_EQ (h.record().lengthQ, 4);

    EXPECT_EQ (h.processor.getSong().getUndoName(), "Step input");
    ASSERT_TRUE (h.processor.getSong().undo());
    EXPECT_EQ (h.notes(), (std::vector<MidiNote> { both[0], both[1] }));
    ASSERT_TRUE (h.processor.getSong().undo());
    EXPECT_TRUE (h.notes().empty());
    EXPECT_FALSE (h.processor.getSong().canUndo());
}

// Left and Right move the cursor by a grid step while no note is selected (a
// selection they nudge, the cursor staying); a click on the bar labels' band
// puts the cursor on the grid there, whatever the tool.
TEST (StepInput, ArrowsAndTheRulerPlaceTheCursor)
{
    StepHarness h;
    h.setGrid (Eighth);
    h.press (juce::KeyPress::leftKey);
    EXPECT_EQ (h.roll().getStepCursor(), 0) << "not before the clip's start";
    h.press (juce::KeyPress::rightKey);
    h.press (juce::KeyPress::rightKey);
    h.press (juce::KeyPress::leftKey);
    EXPECT_EQ (h.roll().getStepCursor(), 480);

    h.play ({ { 0.0, 72, 110 } });
    EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 72, 480, 480, 110 } }));
    EXPECT_EQ (h.roll().getStepCursor(), 960);
    for (int i = 0; i < 10; ++i)
        h.press (juce::KeyPress::rightKey);
    EXPECT_EQ (h.roll().getStepCursor(), 3840) << "not past the clip's end";

    // With the note selected the arrows nudge it.
    h.roll().selectAllNotes();
    h.press (juce::KeyPress::rightKey);
    EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 72, 960, 480, 110 } }));
    EXPECT_EQ (h.roll().getStepCursor(), 3840);

    // The ruler: the band over the grid, under the tools.
    const auto grid = probe (h.roll()).gridArea;
    const int rulerY = grid.getY() - PianoRollGeometry::BarLabelHeight / 2;
    for (const auto tool : { PianoRollTool::Draw, PianoRollTool::Select, PianoRollTool::Erase })
    {
        h.roll().setTool (tool);
        h.roll().setStepCursor (0);
        const int x = (int) std::floor (h.roll().geometry().xOfTick (1000)); // nearer 960 than 1440
        h.roll().mouseDown (mouseEventFor (h.roll(), { x, rulerY }));
        h.roll().mouseUp (mouseEventFor (h.roll(), { x, rulerY }));
        EXPECT_EQ (h.roll().getStepCursor(), 960);
    }
    EXPECT_EQ (h.notes().size(), 1u) << "a click on the ruler draws nothing";
}

// A chord at the clip's end grows the clip by whole bars in the same step,
// where nothing on its track is in the way and the timeline goes on.
TEST (StepInput, AChordPastTheEndGrowsTheClipByWholeBarsWhereItHasRoom)
{
    struct Case
    {
        const char* what;
        int startQ, lengthQ;
        std::vector<ClipRecord> others;
        int grownQ;
    };
    const Case cases[] = {
        { "alone", 0, 4, {}, 8 },
        { "an odd length", 0, 3, {}, 7 },
        { "the next clip a bar away", 0, 4, { { 1, 8, 4, {} } }, 8 },
        { "a clip on another track", 0, 4, { { 2, 4, 4, {} } }, 8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StepHarness h (c.startQ, c.lengthQ, c.others);
        h.setGrid (Sixteenth);
        const int end = c.lengthQ * TicksPerQuarter;
        h.roll().setStepCursor (end);
        h.play ({ { 0.0, 62, 70 } });
        EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 62, end, 240, 70 } }));
        EXPECT_EQ (h.record().lengthQ, c.grownQ);
        EXPECT_EQ (h.record().startQ, c.startQ);
        EXPECT_EQ (h.roll().getStepCursor(), end + 240);

        // One step: the clip's length comes back with its notes.
        ASSERT_TRUE (h.processor.getSong().undo());
        EXPECT_TRUE (h.notes().empty());
        EXPECT_EQ (h.record().lengthQ, c.lengthQ);
        EXPECT_FALSE (h.processor.getSong().canUndo());
    }

    // Within the clip it keeps its length.
    StepHarness h;
    h.setGrid (Sixteenth);
    h.roll().setStepCursor (3600);
    h.play ({ { 0.0, 62, 70 } });
    EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 62, 3600, 240, 70 } }));
    EXPECT_EQ (h.record().lengthQ, 4);
}

// A clip that cannot grow (the next clip in the way, the timeline's end)
// takes no chord reaching past its end: the chord is refused with a notice,
// nothing changes and the cursor stays where it was, inside the clip. Notes
// there would lie outside the clip, unseen in the piano roll and sounding
// over the next clip.
TEST (StepInput, AChordPastTheEndOfAClipThatCannotGrowIsRefusedWithANotice)
{
    struct Case
    {
        const char* what;
        int startQ, lengthQ;
        std::vector<ClipRecord> others;
        int gridId, cursor; // the cursor in ticks from the clip's start
    };
    const Case cases[] = {
        { "the next clip right after it", 0, 4, { { 1, 4, 4, {} } }, Sixteenth, 3840 },
        { "the next clip within the bar", 0, 4, { { 1, 6, 4, {} } }, Sixteenth, 3840 },
        { "at the timeline's end", MaxTimelineQuarters - 4, 4, {}, Sixteenth, 3840 },
        { "an eighth from the last sixteenth", 0, 4, { { 1, 4, 4, {} } }, Eighth, 3600 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StepHarness h (c.startQ, c.lengthQ, c.others);
        juce::StringArray notices;
        messagesOf (*h.editor).showNotice = [&] (const juce::String& title, const juce::String& text)
        { notices.add (title + ": " + text); };
        h.setGrid (c.gridId);
        h.roll().setStepCursor (c.cursor);
        const auto version = h.processor.getSong().version();
        h.play ({ { 0.0, 62, 70 } });
        EXPECT_TRUE (h.notes().empty());
        EXPECT_TRUE (h.roll().copyOfEditNotes().empty());
        EXPECT_EQ (h.record().lengthQ, c.lengthQ);
        EXPECT_EQ (h.processor.getSong().version(), version) << "nothing changes";
        EXPECT_FALSE (h.processor.getSong().canUndo());
        EXPECT_EQ (h.roll().getStepCursor(), c.cursor);
        EXPECT_EQ (notices.size(), 1) << notices.joinIntoString ("\n");
        EXPECT_TRUE (h.roll().stepCursorX().has_value()) << "the cursor shows, inside the clip";
    }

    // A clip made shorter takes the cursor along to its new end.
    StepHarness h;
    h.setGrid (Sixteenth);
    h.roll().setStepCursor (3840);
    ASSERT_TRUE (SongCommands (h.processor.getSong()).placeClips ("Resize clip", { { h.clip->clipId(), 1, 0, 2 } }));
    EXPECT_EQ (h.roll().getStepCursor(), 1920);
    h.play ({ { 0.0, 62, 70 } });
    EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 62, 1920, 240, 70 } }));
    EXPECT_EQ (h.record().lengthQ, 6) << "grown by a bar from its end within the bar";
}

// In other meters a chord past the end grows the clip to cover the song's
// bars: one that ends where a bar begins grows to the first quarter of a
// later bar's start; one that ends within a bar grows by whole bars' lengths.
TEST (StepInput, AChordPastTheEndGrowsTheClipToTheSongsBars)
{
    struct Case
    {
        TimeSignature meter;
        int startQ, lengthQ;
        int grownQ; // worked out by hand
    };
    const Case cases[] = {
        { { 3, 4 }, 0, 3, 6 }, // bar 1 to the end of bar 2
        { { 3, 4 }, 3, 3, 6 }, // bar 2 to the end of bar 3
        { { 3, 4 }, 0, 4, 7 }, // ends within bar 2: three quarters more
        { { 7, 8 }, 0, 4, 7 }, // bar 2 begins at 3.5, its first quarter is 4; bar 3 at 7
        { { 7, 8 }, 4, 3, 7 }, // from bar 2's first quarter to bar 4's (10.5, so 11)
        { { 7, 8 }, 7, 4, 7 }, // bar 4 (from 10.5) ends at 14
        { { 6, 8 }, 0, 3, 6 }, { { 5, 4 }, 0, 5, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString() + " " + juce::String (c.startQ) + " " + juce::String (c.lengthQ));
        StepHarness h (c.startQ, c.lengthQ);
        ASSERT_EQ (SongCommands (h.processor.getSong()).setMeter (c.meter), SongCommands::MeterChange::made);
        h.processor.getSong().clearHistory();
        h.setGrid (Sixteenth);
        const int end = c.lengthQ * TicksPerQuarter;
        h.roll().setStepCursor (end);
        h.play ({ { 0.0, 62, 70 } });
        EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 62, end, 240, 70 } }));
        EXPECT_EQ (h.record().lengthQ, c.grownQ);
        ASSERT_TRUE (h.processor.getSong().undo());
        EXPECT_EQ (h.record().lengthQ, c.lengthQ);
    }
}

// Step input goes only to an open piano roll with the transport stopped: not
// while the own transport plays, not once the piano roll is closed, and
// nothing reaches a closed window.
TEST (StepInput, OnlyAnOpenPianoRollWithTheTransportStoppedTakesChords)
{
    StepHarness h;
    h.setGrid (Sixteenth);
    auto& player = *parts (*h.editor).player;

    player.play();
    h.play ({ { 0.0, 60, 100 } });
    player.stop();
    EXPECT_TRUE (h.notes().empty()) << "played while the transport plays";
    EXPECT_FALSE (h.processor.getSong().canUndo());
    player.setPosition (0.0);

    probe (h.roll()).closeButton.triggerClick();
    pumpMessages (30);
    ASSERT_FALSE (rollsOf (*h.editor).isOpen());
    h.play ({ { 0.0, 61, 100 } });
    EXPECT_TRUE (h.notes().empty()) << "played with the piano roll closed";

    // Open again, it takes them, at the start of the clip.
    rollsOf (*h.editor).open (h.clip);
    h.play ({ { 0.0, 62, 100 } });
    EXPECT_EQ (h.notes(), (std::vector<MidiNote> { { 62, 0, 240, 100 } }));

    // Another clip's piano roll takes the next chord, not the replaced one.
    auto* second = arrangementOf (*h.editor).addClip (2, 0, 4);
    rollsOf (*h.editor).open (second);
    h.play ({ { 0.0, 63, 100 } });
    EXPECT_EQ (second->notes(), (std::vector<MidiNote> { { 63, 0, 240, 100 } }));
    EXPECT_EQ (h.notes().size(), 1u);

    // The window closes with its piano roll open: a chord after finds nobody.
    h.editor.reset();
    const auto before = h.processor.getSong().version();
    h.play ({ { 0.0, 64, 100 } });
    EXPECT_EQ (h.processor.getSong().version(), before);
}

// The cursor shows as a line of its own colour over the grid, and on the bar
// labels' band above it; it follows the cursor.
TEST (StepInput, TheCursorShowsOnTheGridAndTheRuler)
{
    RollFixture f (0, 4, { A, B });
    const auto grid = probe (f.roll).gridArea;
    const auto colourAt = [&] (int tick, int y)
    {
        const auto image = f.roll.createComponentSnapshot (f.roll.getLocalBounds(), true, 1.0f);
        return image.getPixelAt ((int) std::floor (f.roll.geometry().xOfTick (tick)), y);
    };
    const int gridY = grid.getY() + 200, rulerY = grid.getY() - 3;
    for (const int tick : { 0, 1920, 2880 })
    {
        SCOPED_TRACE (tick);
        f.roll.setStepCursor (tick);
        ASSERT_TRUE (f.roll.stepCursorX().has_value());
        EXPECT_EQ (colourAt (tick, gridY), Palette::stepCursor);
        EXPECT_EQ (colourAt (tick, rulerY), Palette::stepCursor);
        // Where it was is grid again.
        EXPECT_NE (colourAt (tick == 0 ? 960 : 0, gridY), Palette::stepCursor);
    }
    // Scrolled out of view it is not drawn.
    probe (f.roll).zoomX = 4.0f;
    f.roll.updateScrollBars();
    f.roll.setStepCursor (3840);
    EXPECT_FALSE (f.roll.stepCursorX().has_value());
}

// The window with armed tracks and the piano roll's step cursor, at its
// smallest and at a large size, with 4 and with 16 tracks, in a real window;
// kept as pictures to look at (BREVORA_SCREENSHOT_DIR).
TEST (StepInput, ScreenshotsWithArmedTracksAndTheCursor)
{
    ASSERT_TRUE (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty());
    const auto dir = juce::SystemStats::getEnvironmentVariable ("BREVORA_SCREENSHOT_DIR", {});
    for (const int trackCount : { 4, 16 })
    {
        EditorHarness h;
        auto& e = *h.editor;
        while ((int) parts (e).tracks.size() < trackCount)
            headersOf (e).addTrack();
        for (int t = 1; t <= trackCount; t += 3)
            arrangementOf (e).addClip (t, t * 2, 8, { { 60 + t, 0, 960, 100 }, { 64, 960, 960, 80 }, { 67, 1920, 1920, 110 } });
        for (const int t : { 2, trackCount })
            parts (e).tracks[(size_t) t - 1]->armButton.triggerClick();
        e.setOpaque (true);
        e.addToDesktop (0);
        e.setVisible (true);
        pumpMessages (50);
        EXPECT_TRUE (parts (e).tracks[1]->armButton.getToggleState());
        for (const auto size : { juce::Point<int> (ArrangementGeometry::MinEditorWidth, ArrangementGeometry::MinEditorHeight),
                                 juce::Point<int> (1600, 1000) })
            for (const bool roll : { false, true })
            {
                e.setSize (size.x, size.y);
                if (roll)
                {
                    rollsOf (e).open (parts (e).clips.front().get());
                    parts (e).pianoRoll->setStepCursor (1440);
                }
                pumpMessages (200);
                const auto image = e.createComponentSnapshot (e.getLocalBounds());
                if (roll)
                {
                    // The cursor shows in the window as the piano roll draws it.
                    const auto x = parts (e).pianoRoll->stepCursorX();
                    ASSERT_TRUE (x.has_value());
                    EXPECT_EQ (image.getPixelAt ((int) std::floor (*x), probe (*parts (e).pianoRoll).gridArea.getCentreY()),
                               Palette::stepCursor);
                }
                if (dir.isNotEmpty())
                {
                    ASSERT_TRUE (saveScreenshot (image, dir, "armed", trackCount, size, roll));
                }
                if (roll)
                    probe (*parts (e).pianoRoll).closeButton.triggerClick();
                pumpMessages (50);
            }
        e.removeFromDesktop();
    }
}
