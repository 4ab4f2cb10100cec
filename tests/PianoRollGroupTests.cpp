#include "PianoRollFixture.h"
#include "look/Palette.h"

#include <gtest/gtest.h>

using namespace brevora;
using brevora::test::A;
using brevora::test::arrangementOf;
using brevora::test::B;
using brevora::test::filesOf;
using brevora::test::headersOf;
using brevora::test::key;
using brevora::test::messagesOf;
using brevora::test::Notes;
using brevora::test::parts;
using brevora::test::probe;
using brevora::test::RollFixture;
using brevora::test::rollsOf;
using brevora::test::scorePanelOf;
using brevora::test::toolbarOf;
using brevora::test::transportOf;

namespace
{
juce::KeyPress command (char c) { return juce::KeyPress (c, juce::ModifierKeys::commandModifier, 0); }

// Which notes of the working copy are selected, in its order.
std::vector<bool> selectedFlags (RollFixture& f)
{
    std::vector<bool> flags;
    for (const auto& n : probe (f.roll).editNotes)
        flags.push_back (f.roll.isNoteSelected (n.get()));
    return flags;
}
} // namespace

TEST (PianoRollGroup, BandShiftClickAndSelectAll)
{
    RollFixture f (0, 4, { A, { 62, 960, 480, 100 }, { 64, 1920, 480, 100 }, { 72, 2880, 480, 100 } });
    f.roll.setTool (PianoRollTool::Select);

    // A band from empty grid over the first three notes.
    f.gesture (f.at (2200, 67), { f.at (1000, 63), f.at (10, 59) });
    EXPECT_EQ (selectedFlags (f), (std::vector<bool> { true, true, true, false }));
    EXPECT_FALSE (f.runs<BandSelectGesture>());

    // Shift+click adds the fourth and takes the second out.
    f.roll.mouseDown (f.event (f.at (3000, 72), juce::ModifierKeys::shiftModifier));
    f.roll.mouseUp (f.event (f.at (3000, 72)));
    f.roll.mouseDown (f.event (f.at (1000, 62), juce::ModifierKeys::shiftModifier));
    f.roll.mouseUp (f.event (f.at (1000, 62)));
    EXPECT_EQ (selectedFlags (f), (std::vector<bool> { true, false, true, true }));

    // A click on empty grid clears; Ctrl+A takes every note.
    f.click (f.at (3600, 90));
    EXPECT_EQ (selectedFlags (f), (std::vector<bool> (4, false)));
    EXPECT_TRUE (f.roll.keyPressed (command ('A')));
    EXPECT_EQ (selectedFlags (f), (std::vector<bool> (4, true)));

    // Delete takes them all, as one undo step.
    EXPECT_TRUE (f.roll.keyPressed (key (juce::KeyPress::deleteKey)));
    EXPECT_TRUE (f.roll.copyOfEditNotes().empty());
    f.roll.undoEdit();
    EXPECT_EQ (f.roll.copyOfEditNotes().size(), 4u);
}

// The selected notes move together, held by the note under the pointer, and
// stop as a group at the clip's edges and the keyboard's ends.
TEST (PianoRollGroup, GroupMovesClampAsOne)
{
    struct Case
    {
        const char* name;
        int toTick, toPitch; // where the grabbed point of A (tick 240, pitch 60) is dragged
        Notes expected;
    };
    const Case cases[] = {
        { "right and up", 720, 62, { { 62, 480, 480, 100 }, { 66, 1440, 480, 90 } } },
        { "left past the clip's start", 0, 60, { A, B } },
        { "far down: the lowest note stops at the keyboard's end", 240, 10, { { 21, 0, 480, 100 }, { 25, 960, 480, 90 } } },
        { "far up: the highest note stops at the top", 240, 120, { { 104, 0, 480, 100 }, { 108, 960, 480, 90 } } },
        { "past the clip's end: the last start stays inside, on the grid", 3800, 60, { { 60, 2640, 480, 100 }, { 64, 3600, 480, 90 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f (0, 4, { A, B });
        f.roll.setTool (PianoRollTool::Select);
        f.roll.selectAllNotes();
        // Beyond the keyboard's rows the pointer is taken as the nearest row.
        f.gesture (f.at (240, 60), { f.at (c.toTick, juce::jlimit (21, 108, c.toPitch)) });
        EXPECT_EQ (f.roll.copyOfEditNotes(), c.expected);
        EXPECT_EQ (selectedFlags (f), (std::vector<bool> { true, true }));
        // One undo step back.
        f.roll.undoEdit();
        EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B }));
    }
}

TEST (PianoRollGroup, TheHandleOfASelectedNoteResizesTheGroup)
{
    RollFixture f (0, 4, { A, B });
    f.roll.selectAllNotes();
    f.roll.setTool (PianoRollTool::Resize);
    // B's right edge at tick 1440, dragged 240 further.
    f.gesture (f.at (1440, 64) + juce::Point<int> { -1, 0 }, { f.at (1680, 64) });
    EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { { 60, 0, 720, 100 }, { 64, 960, 720, 90 } }));
}

TEST (PianoRollGroup, NudgesStopAtTheKeyboardAndTheClip)
{
    struct Case
    {
        const char* name;
        std::vector<juce::KeyPress> keys;
        Notes expected;
    };
    const auto up = key (juce::KeyPress::upKey), down = key (juce::KeyPress::downKey);
    const auto octaveUp = key (juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier);
    const auto octaveDown = key (juce::KeyPress::downKey, juce::ModifierKeys::shiftModifier);
    const Case cases[] = {
        { "a semitone up, a grid step right", { up, key (juce::KeyPress::rightKey) }, { { 61, 240, 480, 100 }, { 65, 1200, 480, 90 } } },
        { "left at the clip's start", { key (juce::KeyPress::leftKey) }, { A, B } },
        { "octaves up to the top", { octaveUp, octaveUp, octaveUp, octaveUp, up }, { { 104, 0, 480, 100 }, { 108, 960, 480, 90 } } },
        { "octaves down to the bottom",
          { octaveDown, octaveDown, octaveDown, octaveDown, down },
          { { 21, 0, 480, 100 }, { 25, 960, 480, 90 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f (0, 4, { A, B });
        f.roll.selectAllNotes();
        for (const auto& k : c.keys)
            EXPECT_TRUE (f.roll.keyPressed (k));
        EXPECT_EQ (f.roll.copyOfEditNotes(), c.expected);
    }

    // Without a selection the arrows are the host's.
    RollFixture f (0, 4, { A, B });
    EXPECT_FALSE (f.roll.keyPressed (up));
}

TEST (PianoRollGroup, QuantizeAtEachGridWithStrength)
{
    struct Case
    {
        int gridId;     // 1/4, 1/8, 1/16, 1/32, 1/4T, 1/8T, 1/16T
        int strengthId; // 100 %, 50 %
        bool ends;
        Notes expected;
    };
    const Notes notes { { 60, 100, 500, 100 }, { 62, 700, 300, 100 } };
    const Case cases[] = {
        { 3, 1, false, { { 60, 0, 600, 100 }, { 62, 720, 280, 100 } } },   { 3, 2, false, { { 60, 50, 550, 100 }, { 62, 710, 290, 100 } } },
        { 3, 1, true, { { 60, 0, 720, 100 }, { 62, 720, 240, 100 } } },    { 1, 1, false, { { 60, 0, 600, 100 }, { 62, 960, 40, 100 } } },
        { 1, 2, false, { { 60, 50, 550, 100 }, { 62, 830, 170, 100 } } },  { 2, 1, false, { { 60, 0, 600, 100 }, { 62, 480, 520, 100 } } },
        { 4, 1, false, { { 60, 120, 480, 100 }, { 62, 720, 280, 100 } } }, { 5, 1, false, { { 60, 0, 600, 100 }, { 62, 640, 360, 100 } } },
        { 6, 2, false, { { 60, 50, 550, 100 }, { 62, 670, 330, 100 } } },  { 7, 1, true, { { 60, 160, 480, 100 }, { 62, 640, 320, 100 } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("grid " + std::to_string (c.gridId) + " strength " + std::to_string (c.strengthId) + (c.ends ? " ends" : ""));
        RollFixture f (0, 4, notes);
        probe (f.roll).gridBox.setSelectedId (c.gridId, juce::sendNotificationSync);
        probe (f.roll).strengthBox.setSelectedId (c.strengthId, juce::sendNotificationSync);
        probe (f.roll).endsButton.setToggleState (c.ends, juce::sendNotificationSync);
        f.roll.selectAllNotes();
        EXPECT_TRUE (f.roll.keyPressed (key ('q')));
        EXPECT_EQ (f.roll.copyOfEditNotes(), c.expected);
        f.roll.undoEdit();
        EXPECT_EQ (f.roll.copyOfEditNotes(), notes);
    }
}

// A note near the clip's end quantized to a coarse grid would start at the
// end itself; it stops on the last grid line inside the clip.
TEST (PianoRollGroup, QuantizeNeverMovesAStartToTheClipsEnd)
{
    const Notes notes { { 60, 3500, 200, 100 }, { 62, 3839, 1, 100 }, { 64, 1000, 200, 100 } };
    struct Case
    {
        int gridId;
        Notes expected;
    };
    const Case cases[] = {
        { 1, { { 60, 2880, 820, 100 }, { 62, 2880, 960, 100 }, { 64, 960, 240, 100 } } }, // 1/4: the last line is 2880
        { 3, { { 60, 3600, 100, 100 }, { 62, 3600, 240, 100 }, { 64, 960, 240, 100 } } }, // 1/16: 3600
        { 5, { { 60, 3200, 500, 100 }, { 62, 3200, 640, 100 }, { 64, 1280, 1, 100 } } },  // 1/4T: 3200; a note keeps a tick
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE ("grid " + std::to_string (c.gridId));
        RollFixture f (0, 4, notes);
        probe (f.roll).gridBox.setSelectedId (c.gridId, juce::sendNotificationSync);
        f.roll.selectAllNotes();
        EXPECT_TRUE (f.roll.keyPressed (key ('q')));
        for (const auto& n : f.roll.copyOfEditNotes())
            EXPECT_LT (n.startTick, 3840);
        EXPECT_EQ (f.roll.copyOfEditNotes(), c.expected);
    }
}

TEST (PianoRollGroup, CopyPasteAndDuplicatePlacement)
{
    RollFixture f (0, 4, { A, B });
    double playheadQ = 10.0; // outside the clip
    f.roll.getPlayheadQ = [&playheadQ] { return playheadQ; };
    f.roll.selectAllNotes();

    // Duplicate: right after the selection (0..1440); the copies are selected.
    EXPECT_TRUE (f.roll.keyPressed (command ('D')));
    EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B, { 60, 1440, 480, 100 }, { 64, 2400, 480, 90 } }));
    EXPECT_EQ (selectedFlags (f), (std::vector<bool> { false, false, true, true }));
    // Again: the copy that would start past the clip's end is left out.
    EXPECT_TRUE (f.roll.keyPressed (command ('D')));
    EXPECT_EQ (f.roll.copyOfEditNotes().size(), 5u);
    EXPECT_EQ (f.roll.copyOfEditNotes().back(), (MidiNote { 60, 2880, 480, 100 }));

    // Copy the first two, paste at the playhead inside the clip (quarter 1.5, snapped).
    f.roll.undoEdit();
    f.roll.undoEdit();
    f.roll.selectAllNotes();
    EXPECT_TRUE (f.roll.keyPressed (command ('C')));
    playheadQ = 1.55;
    EXPECT_TRUE (f.roll.keyPressed (command ('V')));
    EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B, { 60, 1440, 480, 100 }, { 64, 2400, 480, 90 } }));
    // With the playhead outside the clip: after the selection (the pasted notes, ending at 2880).
    playheadQ = 20.0;
    EXPECT_TRUE (f.roll.keyPressed (command ('V')));
    EXPECT_EQ (f.roll.copyOfEditNotes().size(), 5u); // the second copy would start at 3840, past the end
    EXPECT_EQ (f.roll.copyOfEditNotes().back(), (MidiNote { 60, 2880, 480, 100 }));

    // Cut: copies and deletes, one step.
    f.roll.selectAllNotes();
    EXPECT_TRUE (f.roll.keyPressed (command ('X')));
    EXPECT_TRUE (f.roll.copyOfEditNotes().empty());
    f.roll.undoEdit();
    EXPECT_EQ (f.roll.copyOfEditNotes().size(), 5u);

    // Nothing selected, nothing copied: the keys are the host's.
    RollFixture empty (0, 4, {});
    for (char c : { 'A', 'C', 'X', 'V', 'D' })
        EXPECT_FALSE (empty.roll.keyPressed (command (c))) << c;
}

// The velocity lane: shown, it takes the bottom of the grid; its bars set
// velocities by dragging, scale a selection together, and draw ramps.
TEST (PianoRollVelocity, LaneBarsScaleAndRamps)
{
    const auto laneY = [] (RollFixture& f, int velocity)
    {
        const auto lane = probe (f.roll).velocityLane;
        const int top = lane.getY() + 4, bottom = lane.getBottom() - 4;
        return bottom - (int) std::lround ((bottom - top) * velocity / 127.0);
    };
    const auto barX = [] (RollFixture& f, int tick) { return (int) f.roll.geometry().xOfTick (tick) + 1; };

    struct Case
    {
        const char* name;
        bool selectAll;
        juce::ModifierKeys mods;
        int fromTick, fromVelocity, toTick, toVelocity;
        std::vector<int> expected; // velocities of A, B and a third note at 1920
    };
    const Case cases[] = {
        { "one bar dragged", false, {}, 960, 90, 960, 40, { 100, 40, 70 } },
        { "a selected bar scales the selection", true, {}, 0, 100, 0, 50, { 50, 45, 35 } },
        { "an Alt-drag draws a ramp", false, juce::ModifierKeys::altModifier, 0, 20, 1920, 120, { 20, 70, 120 } },
        // Most Linux window managers take Alt+drag to move the window.
        { "a right-button drag draws a ramp", false, juce::ModifierKeys::rightButtonModifier, 0, 20, 1920, 120, { 20, 70, 120 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f (0, 4, { A, B, { 67, 1920, 480, 70 } });
        const auto gridBefore = probe (f.roll).gridArea;
        f.roll.showVelocityLane (true);
        EXPECT_EQ (probe (f.roll).gridArea, gridBefore.withTrimmedBottom (PianoRollComponent::VelocityLaneHeight));
        f.roll.setTool (PianoRollTool::Select);
        if (c.selectAll)
            f.roll.selectAllNotes();

        const juce::Point<int> from (barX (f, c.fromTick), laneY (f, c.fromVelocity)), to (barX (f, c.toTick), laneY (f, c.toVelocity));
        const auto mods = c.mods;
        f.roll.mouseDown (f.event (from, mods));
        f.roll.mouseDrag (f.event (to, mods));
        f.roll.mouseUp (f.event (to, mods));

        std::vector<int> velocities;
        for (const auto& n : f.roll.copyOfEditNotes())
            velocities.push_back (n.velocity);
        for (size_t i = 0; i < velocities.size(); ++i)
            EXPECT_NEAR (velocities[i], c.expected[i], 1) << i;

        // One undo step back; the lane hides again as it was.
        f.roll.undoEdit();
        EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B, { 67, 1920, 480, 70 } }));
        f.roll.showVelocityLane (false);
        EXPECT_EQ (probe (f.roll).gridArea, gridBefore);
    }
}

TEST (PianoRollVelocity, BarsAndShadesAreDrawn)
{
    // Two pitches in view with the lane shown.
    const int pitch = []
    {
        RollFixture probeRoll (0, 4, {});
        probeRoll.roll.showVelocityLane (true);
        return probeRoll.roll.yToPitch (probe (probeRoll.roll).gridArea.getCentreY());
    }();
    RollFixture f (0, 4, { { pitch, 0, 960, 127 }, { pitch + 2, 1920, 960, 20 } });
    const auto paint = [&f]
    {
        juce::Image image (juce::Image::ARGB, f.roll.getWidth(), f.roll.getHeight(), true);
        juce::Graphics g (image);
        f.roll.paintEntireComponent (g, true);
        return image;
    };
    const auto plain = paint();
    f.roll.showVelocityLane (true);
    const auto withLane = paint();

    // The loud note's bar reaches near the lane's top, the soft one's stays low.
    const auto lane = probe (f.roll).velocityLane;
    const int x0 = (int) f.roll.geometry().xOfTick (0) + 1, x1 = (int) f.roll.geometry().xOfTick (1920) + 1;
    EXPECT_EQ (withLane.getPixelAt (x0, lane.getY() + 8), Palette::clip);
    EXPECT_NE (withLane.getPixelAt (x1, lane.getY() + 30), Palette::clip);
    EXPECT_EQ (withLane.getPixelAt (x1, lane.getBottom() - 6), Palette::clip);

    // With the lane shown, the soft note is drawn darker than the loud one.
    const auto body = [&f] (const juce::Image& image, int tick, int row)
    { return image.getPixelAt (f.xAtTick (tick + 240), f.yMidRow (row)); };
    EXPECT_LT (body (withLane, 1920, pitch + 2).getBrightness(), body (withLane, 0, pitch).getBrightness());
    EXPECT_EQ (body (plain, 1920, pitch + 2), body (plain, 0, pitch)); // hidden, velocity does not show
}

// Notes that start together share a column of the lane: the selected one's
// bar stands in front, so every note's velocity can be seen and set.
TEST (PianoRollVelocity, ASelectedNotesBarStandsInFrontOfOthersAtItsStart)
{
    RollFixture f (0, 4, { { 90, 960, 480, 120 }, { 94, 960, 480, 40 } });
    f.roll.showVelocityLane (true);
    const auto lane = probe (f.roll).velocityLane;
    const int top = lane.getY() + 4, bottom = lane.getBottom() - 4;
    const auto yOf = [&] (int velocity) { return bottom - (int) std::lround ((bottom - top) * velocity / 127.0); };
    const int x = (int) f.roll.geometry().xOfTick (960) + 1;
    const auto paint = [&f]
    {
        juce::Image image (juce::Image::ARGB, f.roll.getWidth(), f.roll.getHeight(), true);
        juce::Graphics g (image);
        f.roll.paintEntireComponent (g, true);
        return image;
    };

    // The soft note selected: its bar shows in the selection's colour up to
    // its own height, the loud one's above it.
    f.roll.setTool (PianoRollTool::Select);
    f.click (f.at (1000, 94));
    ASSERT_NE (probe (f.roll).selectedNote, nullptr);
    ASSERT_EQ (probe (f.roll).selectedNote->pitch, 94);
    const auto image = paint();
    EXPECT_EQ (image.getPixelAt (x, yOf (40) + 3), Palette::selection);
    EXPECT_EQ (image.getPixelAt (x, yOf (80)), Palette::clip);

    // Its bar is the one a drag takes.
    f.roll.mouseDown (f.event ({ x, yOf (40) }));
    f.roll.mouseDrag (f.event ({ x, yOf (90) }));
    f.roll.mouseUp (f.event ({ x, yOf (90) }));
    const auto notes = f.roll.copyOfEditNotes();
    EXPECT_EQ (notes[0].velocity, 120);
    EXPECT_NEAR (notes[1].velocity, 90, 1);
}
