#include "EditorTestSupport.h"
#include "PianoRollFixture.h"
#include "engine/ArrangementState.h"
#include "pianoroll/PianoRollComponent.h"

#include <gtest/gtest.h>

using namespace brevora;
using brevora::test::arrangementOf;
using brevora::test::EditorHarness;
using brevora::test::filesOf;
using brevora::test::headersOf;
using brevora::test::messagesOf;
using brevora::test::parts;
using brevora::test::probe;
using brevora::test::RollFixture;
using brevora::test::rollsOf;
using brevora::test::scorePanelOf;
using brevora::test::toolbarOf;
using brevora::test::transportOf;

namespace
{

MidiNote note (int pitch, int start, int length, int velocity = 90) { return { pitch, start, length, velocity }; }

bool near (juce::Colour a, juce::Colour b, int tolerance = 3)
{
    return std::abs (a.getRed() - b.getRed()) <= tolerance && std::abs (a.getGreen() - b.getGreen()) <= tolerance &&
           std::abs (a.getBlue() - b.getBlue()) <= tolerance;
}
} // namespace

//==============================================================================
TEST (PianoRollConversions, PitchRowsAndTicks)
{
    RollFixture f;
    EXPECT_EQ (probe (f.roll).gridArea, juce::Rectangle<int> (60, 86, 960, 600));
    EXPECT_EQ (probe (f.roll).keyboardArea, juce::Rectangle<int> (0, 86, 60, 600));

    struct Case
    {
        int y, pitch;
    };
    for (auto c : std::initializer_list<Case> { { 86, 108 }, { 97, 108 }, { 98, 107 }, { 86 + 12 * 48, 60 }, { 81, 108 }, { 74, -1 } })
        EXPECT_EQ (f.roll.yToPitch (c.y), c.pitch) << "y " << c.y;

    // Pointer ticks fall on a whole 1/32 note and stay inside the clip.
    struct TickCase
    {
        int x, tick;
    };
    for (auto c : std::initializer_list<TickCase> { { 60, 0 }, { 185, 480 }, { 1019, 3720 }, { 1020, 3839 }, { 2000, 3839 }, { 0, 0 } })
        EXPECT_EQ (f.roll.xToTick (c.x), c.tick) << "x " << c.x;

    struct SnapCase
    {
        int grid, ticks, snapped;
    };
    for (auto c : std::initializer_list<SnapCase> {
             { 3, 480, 480 }, { 3, 600, 720 }, { 6, 480, 640 }, { 1, 3600, 3840 }, { 2, 239, 0 }, { 2, 240, 480 }, { 99, 130, 240 } })
    {
        f.setGrid (c.grid);
        EXPECT_EQ (f.roll.snapTicksToGrid (c.ticks), c.snapped) << "grid " << c.grid << " ticks " << c.ticks;
    }
}

TEST (PianoRollConversions, TitleAndBarLabelsOfExampleClips)
{
    struct Case
    {
        int startQ, lengthQ;
        const char* title;
        const char* firstBar;
    };
    // Bars count from 1, in the title as in the labels and the ruler.
    for (auto c : std::initializer_list<Case> {
             { 0, 4, "Piano Roll - Clip: Bar 1 (4 quarters)", "Bar 1" },
             { 6, 6, "Piano Roll - Clip: Bars 2 to 3 (6 quarters)", "Bar 2" },
             { 0, 8, "Piano Roll - Clip: Bars 1 to 2 (8 quarters)", "Bar 1" },
             { 11, 1, "Piano Roll - Clip: Bar 3 (1 quarter)", "Bar 3" },
         })
    {
        RollFixture f (c.startQ, c.lengthQ);
        EXPECT_EQ (f.roll.getTitle(), c.title);
        EXPECT_EQ (f.roll.getBarLabel (0), c.firstBar);
    }

    // At zoom 1 a 4-quarter clip spans the grid: bar 2 starts at its right edge.
    RollFixture f;
    const auto geo = f.roll.geometry();
    EXPECT_EQ (geo.xOfTick (0), (float) probe (f.roll).gridArea.getX());
    EXPECT_EQ (geo.xOfTick (4 * 960), (float) probe (f.roll).gridArea.getRight());
    EXPECT_EQ (f.roll.getBarLabel (1), "Bar 2");
}

TEST (PianoRollConversions, WithoutClipAnEmptyFourQuarterGrid)
{
    Song song;
    PianoRollComponent roll (song, 12345); // no clip of the song has this id
    roll.setSize (1020, 650);
    EXPECT_EQ (probe (roll).clipStartQ, 0);
    EXPECT_EQ (probe (roll).clipLengthQ, 4);
    EXPECT_TRUE (probe (roll).editNotes.empty());
    EXPECT_TRUE (roll.selectAllNotes() == false);
    EXPECT_FALSE (song.canUndo()); // nothing to write into
}

TEST (PianoRollConversions, ClipWithoutLengthShowsOneQuarter)
{
    for (int lengthQ : { 0, -3 })
    {
        RollFixture f (2, lengthQ, { note (60, 0, 240) });
        EXPECT_EQ (probe (f.roll).clipLengthQ, 1);
        EXPECT_EQ (f.clip().lengthQ, lengthQ);
        EXPECT_EQ (f.roll.xToTick (probe (f.roll).gridArea.getRight()), 959);
        juce::Image image (juce::Image::ARGB, f.roll.getWidth(), f.roll.getHeight(), true);
        juce::Graphics g (image);
        f.roll.paintEntireComponent (g, true);
        f.click (f.at (480, 72));
        ASSERT_EQ (probe (f.roll).editNotes.size(), 2u);
        EXPECT_EQ (probe (f.roll).editNotes[1]->startTick, 480);
    }
}

//==============================================================================
TEST (PianoRollDraw, SnapsThePointerTickToTheGrid)
{
    struct Case
    {
        int grid, pointerTick, start, length;
    };
    // The last grid step would round up to the clip's end: the note starts
    // on the last grid line inside the clip instead.
    for (auto c : std::initializer_list<Case> {
             { 3, 500, 480, 240 }, { 3, 600, 720, 240 }, { 6, 500, 640, 320 }, { 1, 3600, 2880, 960 }, { 3, 3820, 3600, 240 } })
    {
        RollFixture f (0, 4, { note (40, 0, 960) });
        f.setGrid (c.grid);
        ASSERT_EQ (f.ticksPerPixel(), 4);
        f.click (f.at (c.pointerTick, 72));
        ASSERT_EQ (probe (f.roll).editNotes.size(), 2u) << "pointer tick " << c.pointerTick;
        EXPECT_EQ (*probe (f.roll).editNotes.back(), note (72, c.start, c.length, 100)) << "pointer tick " << c.pointerTick;
        EXPECT_EQ (f.pendingNote(), nullptr);
        EXPECT_FALSE (f.runs<DrawNoteGesture>());
        // The click is the clip's, as one step.
        EXPECT_EQ (f.clip().notes, (std::vector<MidiNote> { note (40, 0, 960), note (72, c.start, c.length, 100) }));
        EXPECT_EQ (f.song.getUndoName(), "Edit notes");
    }
}

TEST (PianoRollDraw, EmptyBandBelowTheLowestRowCreatesNothing)
{
    RollFixture f;
    probe (f.roll).verticalZoomSlider.setValue (0.5, juce::sendNotificationSync); // 88 rows of 6 pixels: 528 of 600 pixels
    ASSERT_EQ (probe (f.roll).zoomY, 0.5f);
    const int band = probe (f.roll).gridArea.getY() + 540;
    EXPECT_EQ (f.roll.yToPitch (band), -1);
    f.press ({ 300, band });
    EXPECT_FALSE (f.runs<DrawNoteGesture>());
    EXPECT_EQ (f.pendingNote(), nullptr);
    f.release ({ 300, band });
    EXPECT_TRUE (probe (f.roll).editNotes.empty());

    // The lowest row itself is still drawn on.
    f.click ({ 300, probe (f.roll).gridArea.getY() + 525 });
    ASSERT_EQ (probe (f.roll).editNotes.size(), 1u);
    EXPECT_EQ (probe (f.roll).editNotes[0]->pitch, 21);
}

TEST (PianoRollDraw, DraggingBackToTheStartKeepsTheLengthReached)
{
    RollFixture f;
    f.press (f.at (480, 60));
    ASSERT_NE (f.pendingNote(), nullptr);
    f.drag (f.at (1440, 60));
    EXPECT_EQ (f.pendingNote()->lengthTicks, 960);
    for (int back : { 480, 240, 0 })
    {
        f.drag (f.at (back, 60));
        EXPECT_EQ (f.pendingNote()->lengthTicks, 960) << back;
    }
    f.release (f.at (0, 60));
    ASSERT_EQ (probe (f.roll).editNotes.size(), 1u);
    EXPECT_EQ (*probe (f.roll).editNotes[0], note (60, 480, 960, 100));
}

TEST (PianoRollDraw, PressesOutsideTheGridDoNothing)
{
    RollFixture f;
    for (auto p : { juce::Point<int> { 30, 200 }, juce::Point<int> { 400, 20 } })
        for (auto tool : { PianoRollTool::Draw, PianoRollTool::Select, PianoRollTool::Resize, PianoRollTool::Erase })
        {
            f.roll.setTool (tool);
            f.click (p);
        }
    EXPECT_TRUE (probe (f.roll).editNotes.empty());
}

//==============================================================================
TEST (PianoRollResize, HandleIsTheRightFifteenPercentOfTheWholeRow)
{
    // 160 ticks at 4 ticks per pixel: a note 40 pixels wide starting at x = 300.
    const int start = 960, pitch = 60;
    struct Case
    {
        int dx, dy;
        bool grabs;
    };
    const int rowTop = 86 + (108 - pitch) * 12;
    for (auto c : std::initializer_list<Case> { { 34, 6, true },
                                                { 37, 6, true },
                                                { 40, 6, true },
                                                { 40, 0, true },
                                                { 40, 12, true },
                                                { 33, 6, false },
                                                { 20, 6, false },
                                                { 41, 6, false },
                                                { 36, 13, false } })
    {
        RollFixture f (0, 4, { note (pitch, start, 160) });
        f.roll.setTool (PianoRollTool::Resize);
        const int x0 = f.xAtTick (start);
        ASSERT_EQ (x0, 300);
        f.press ({ x0 + c.dx, rowTop + c.dy });
        EXPECT_EQ (f.runs<ResizeNotesGesture>(), c.grabs) << c.dx << ", " << c.dy;
        EXPECT_EQ (f.resizingNote(), c.grabs ? probe (f.roll).editNotes[0].get() : nullptr);
        EXPECT_EQ (probe (f.roll).selectedNote, c.grabs ? probe (f.roll).editNotes[0].get() : nullptr);
        f.release ({ x0 + c.dx, rowTop + c.dy });
        EXPECT_FALSE (f.runs<ResizeNotesGesture>());
        EXPECT_EQ (f.resizingNote(), nullptr);
    }
}

TEST (PianoRollResize, LengthStaysWithinOneGridStepAndTheClipEnd)
{
    struct Case
    {
        int grid, start, length, pointerTick, expected;
    };
    for (auto c : std::initializer_list<Case> {
             { 3, 960, 240, 2000, 960 },  // snapped
             { 3, 960, 240, 100, 240 },   // left of its start: one grid step
             { 3, 960, 240, 3839, 2880 }, // past the clip end: the clip end
             { 1, 3720, 120, 3839, 120 }, // less than a step before the end: the end wins
             { 3, 3840, 240, 3839, 240 }, // starting at the clip end: nothing to give, unchanged
             { 3, 4800, 480, 100, 480 },  // starting past it: unchanged, never 0 or negative
         })
    {
        RollFixture f (0, 4, { note (60, c.start, c.length) });
        f.setGrid (c.grid);
        // Zoomed out to half, notes at and past the clip's end are in the grid.
        probe (f.roll).horizontalZoomSlider.setValue (0.5, juce::sendNotificationSync);
        f.roll.setTool (PianoRollTool::Resize);
        auto* n = probe (f.roll).editNotes[0].get();
        const auto geo = f.roll.geometry();
        const int y = f.yMidRow (60);
        f.press ({ (int) std::floor (geo.xOfTick (c.start) + geo.drawnWidth (*n)) - 1, y });
        ASSERT_TRUE (f.runs<ResizeNotesGesture>()) << c.start;
        f.drag ({ f.xAtTick (c.pointerTick), y });
        EXPECT_EQ (n->lengthTicks, c.expected) << "start " << c.start << " pointer " << c.pointerTick;
        EXPECT_EQ (n->startTick, c.start);
        f.release ({ f.xAtTick (c.pointerTick), y });
    }
}

//==============================================================================
TEST (PianoRollSelect, DragMovesByTheSnappedDistanceWithinLimits)
{
    struct Case
    {
        juce::Point<int> to; // pointer after the drag, in pixels
        int start, pitch;
    };
    RollFixture layout;                        // where the rows and ticks are
    const auto pressAt = layout.at (1200, 60); // the middle of a note at 960..1440
    const int top = probe (layout.roll).gridArea.getY();
    for (auto c : std::initializer_list<Case> {
             { { layout.xAtTick (1450), layout.yMidRow (62) }, 1200, 62 }, // 1440 - 240 grabbed, +2 rows
             { { layout.xAtTick (1300), layout.yMidRow (55) }, 960, 55 },  // 1320 - 240 snaps back to 960
             { { 10, layout.yMidRow (60) }, 0, 60 },                       // never before tick 0
             { { layout.xAtTick (1450), top - 40 }, 1200, 108 },           // above the top row: the top
             { { layout.xAtTick (1450), top + 88 * 12 + 30 }, 1200, 21 },  // below the bottom row: the bottom
             // Past the right edge a single note stops as a group does, on
             // the last grid line inside the clip, never at its end.
             { { probe (layout.roll).gridArea.getRight() + 200, layout.yMidRow (60) }, 3600, 60 },
         })
    {
        RollFixture f (0, 4, { note (40, 0, 240), note (60, 960, 480) });
        f.roll.setTool (PianoRollTool::Select);
        auto* moved = probe (f.roll).editNotes[1].get();
        f.press (pressAt);
        EXPECT_EQ (probe (f.roll).selectedNote, moved);
        EXPECT_TRUE (f.runs<MoveNotesGesture>());
        EXPECT_EQ (f.grabTickOffset(), 240);
        EXPECT_EQ (f.grabPitchOffset(), 0);
        f.drag (c.to);
        EXPECT_EQ (*moved, note (c.pitch, c.start, 480)) << c.to.toString();
        f.release (c.to);
        EXPECT_FALSE (f.runs<MoveNotesGesture>());
        EXPECT_EQ (probe (f.roll).selectedNote, moved);
        EXPECT_EQ (*probe (f.roll).editNotes[0], note (40, 0, 240));
    }
}

TEST (PianoRollSelect, ScrolledToTheBottomTheLowestRowHolds)
{
    RollFixture f (0, 4, { note (22, 960, 480) });
    f.wheel (-100.0f); // scroll to the bottom
    ASSERT_EQ (probe (f.roll).scrollY, 456.0f);
    f.roll.setTool (PianoRollTool::Select);
    f.press (f.at (1200, 22));
    ASSERT_NE (probe (f.roll).selectedNote, nullptr);
    f.drag ({ f.xAtTick (1200), 649 + 100 }); // under the grid, past row 21
    EXPECT_EQ (probe (f.roll).selectedNote->pitch, 21);
    f.drag (f.at (1200, 30));
    EXPECT_EQ (probe (f.roll).selectedNote->pitch, 30);
    f.release (f.at (1200, 30));
}

TEST (PianoRollSelect, ClickOnEmptyGridDropsTheSelection)
{
    RollFixture f (0, 4, { note (60, 960, 480) });
    f.roll.setTool (PianoRollTool::Select);
    f.click (f.at (1200, 60));
    ASSERT_EQ (probe (f.roll).selectedNote, probe (f.roll).editNotes[0].get());
    f.click (f.at (2400, 60));
    EXPECT_EQ (probe (f.roll).selectedNote, nullptr);
    EXPECT_FALSE (f.runs<MoveNotesGesture>());
    f.click (f.at (1200, 61));
    EXPECT_EQ (probe (f.roll).selectedNote, nullptr);
}

//==============================================================================
TEST (PianoRollErase, RemovesTheNoteUnderThePointerOnly)
{
    RollFixture f (0, 4, { note (60, 960, 480), note (64, 0, 240) });
    f.roll.setTool (PianoRollTool::Select);
    f.click (f.at (1200, 60));
    ASSERT_NE (probe (f.roll).selectedNote, nullptr);

    f.roll.setTool (PianoRollTool::Erase);
    f.click (f.at (2400, 60)); // empty grid
    EXPECT_EQ (probe (f.roll).editNotes.size(), 2u);
    EXPECT_NE (probe (f.roll).selectedNote, nullptr);

    f.click (f.at (1200, 60));
    ASSERT_EQ (probe (f.roll).editNotes.size(), 1u);
    EXPECT_EQ (*probe (f.roll).editNotes[0], note (64, 0, 240));
    EXPECT_EQ (probe (f.roll).selectedNote, nullptr);

    MidiNote stranger = note (64, 0, 240);
    f.roll.eraseNote (&stranger); // not one of ours
    EXPECT_EQ (probe (f.roll).editNotes.size(), 1u);
}

TEST (PianoRollKeys, UndoRedoAndDeleteOnTheWorkingCopy)
{
    RollFixture f (0, 4, { note (60, 960, 480) });
    const auto original = f.roll.copyOfEditNotes();
    f.click (f.at (0, 72)); // draw
    f.roll.setTool (PianoRollTool::Select);
    f.gesture (f.at (1200, 60), { f.at (1700, 60) }); // move
    const auto moved = f.roll.copyOfEditNotes();
    ASSERT_EQ (moved.size(), 2u);
    ASSERT_NE (moved[0], original[0]);

    const auto ctrlZ = juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0);
    const auto ctrlShiftZ = juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
    EXPECT_TRUE (f.roll.keyPressed (ctrlZ));
    EXPECT_EQ (f.roll.copyOfEditNotes(), (std::vector<MidiNote> { original[0], moved[1] }));
    EXPECT_TRUE (f.roll.keyPressed (ctrlZ));
    EXPECT_EQ (f.roll.copyOfEditNotes(), original);
    EXPECT_TRUE (f.roll.keyPressed (ctrlZ)); // nothing left: still ours
    EXPECT_EQ (f.roll.copyOfEditNotes(), original);
    EXPECT_TRUE (f.roll.keyPressed (ctrlShiftZ));
    EXPECT_TRUE (f.roll.keyPressed (ctrlShiftZ));
    EXPECT_EQ (f.roll.copyOfEditNotes(), moved);

    f.roll.setTool (PianoRollTool::Select);
    f.click (f.at (1800, 60));
    ASSERT_NE (probe (f.roll).selectedNote, nullptr);
    for (auto key : { juce::KeyPress::deleteKey, juce::KeyPress::backspaceKey })
        EXPECT_TRUE (f.roll.keyPressed (juce::KeyPress (key)));
    EXPECT_EQ (f.roll.copyOfEditNotes(), std::vector<MidiNote> { moved[1] });
    EXPECT_EQ (probe (f.roll).selectedNote, nullptr);
    for (auto key : { juce::KeyPress ('q'), juce::KeyPress (juce::KeyPress::spaceKey) })
        EXPECT_FALSE (f.roll.keyPressed (key));
    EXPECT_TRUE (f.roll.keyPressed (ctrlZ));
    EXPECT_EQ (f.roll.copyOfEditNotes(), moved);
    // The note the undo brought back comes back selected.
    ASSERT_NE (probe (f.roll).selectedNote, nullptr);
    EXPECT_EQ (*probe (f.roll).selectedNote, moved[0]);

    // Ctrl+Y redoes too, as in the arrangement.
    const auto ctrlY = juce::KeyPress ('y', juce::ModifierKeys::commandModifier, 0);
    EXPECT_TRUE (f.roll.keyPressed (ctrlY));
    EXPECT_EQ (f.roll.copyOfEditNotes(), std::vector<MidiNote> { moved[1] });
    EXPECT_TRUE (f.roll.keyPressed (ctrlZ));
    // The song's clip is what the piano roll shows, step by step.
    EXPECT_EQ (f.clip().notes, moved);
}

//==============================================================================
TEST (PianoRollScroll, OffsetsStayWithinTheContent)
{
    RollFixture f;
    ASSERT_EQ (probe (f.roll).gridArea.getHeight(), 600);

    struct Case
    {
        float delta;
        juce::ModifierKeys mods;
        float scrollY, scrollX;
    };
    // 1056 rows' pixels in a 600-pixel grid: 0..456. At zoom 1 the clip fits: always 0.
    for (auto c : std::initializer_list<Case> { { -3.0f, {}, 150.0f, 0.0f },
                                                { -20.0f, {}, 456.0f, 0.0f },
                                                { 30.0f, {}, 0.0f, 0.0f },
                                                { -5.0f, juce::ModifierKeys::shiftModifier, 0.0f, 0.0f },
                                                { 5.0f, juce::ModifierKeys::shiftModifier, 0.0f, 0.0f } })
    {
        f.wheel (c.delta, c.mods);
        EXPECT_EQ (probe (f.roll).scrollY, c.scrollY) << c.delta;
        EXPECT_EQ (probe (f.roll).scrollX, c.scrollX) << c.delta;
    }

    for (double s : { -50.0, 200.0, 1000.0 })
    {
        f.roll.scrollBarMoved (&probe (f.roll).verticalScrollBar, s);
        EXPECT_EQ (probe (f.roll).scrollY, juce::jlimit (0.0f, 456.0f, (float) s));
        f.roll.scrollBarMoved (&probe (f.roll).horizontalScrollBar, s);
        EXPECT_EQ (probe (f.roll).scrollX, 0.0f);
    }
    EXPECT_EQ (probe (f.roll).verticalScrollBar.getMaximumRangeLimit(), 1056.0);
    EXPECT_EQ (probe (f.roll).verticalScrollBar.getCurrentRangeSize(), 600.0);
    EXPECT_EQ (probe (f.roll).verticalScrollBar.getSingleStepSize(), 12.0);
}

TEST (PianoRollScroll, WheelZoomsWithCtrlAndAlt)
{
    RollFixture f;
    // A notch zooms by a quarter around the pointer: the tick under it stays.
    const int pointerTick = f.roll.xToTick (500);
    f.wheel (0.2f, juce::ModifierKeys::ctrlModifier);
    EXPECT_FLOAT_EQ (probe (f.roll).zoomX, 1.25f);
    EXPECT_NEAR (probe (f.roll).horizontalZoomSlider.getValue(), 1.25, 1e-6);
    EXPECT_NEAR (f.roll.xToTick (500), pointerTick, PianoRollGeometry::MoveQuantum);
    EXPECT_GT (probe (f.roll).scrollX, 0.0f);
    f.wheel (100.0f, juce::ModifierKeys::ctrlModifier);
    EXPECT_EQ (probe (f.roll).zoomX, 5.0f);
    f.wheel (-100.0f, juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier); // Ctrl first
    EXPECT_EQ (probe (f.roll).zoomX, 0.5f);
    EXPECT_EQ (probe (f.roll).scrollX, 0.0f);

    f.wheel (20.0f, juce::ModifierKeys::altModifier);
    EXPECT_EQ (probe (f.roll).zoomY, 3.0f);
    EXPECT_NEAR (probe (f.roll).verticalZoomSlider.getValue(), 3.0, 1e-6);
    f.wheel (-100.0f, juce::ModifierKeys::altModifier);
    EXPECT_EQ (probe (f.roll).zoomY, 0.5f);

    // Zoomed in, the time axis scrolls over the extra width only.
    probe (f.roll).horizontalZoomSlider.setValue (2.0, juce::sendNotificationSync);
    f.wheel (-100.0f, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (probe (f.roll).scrollX, 960.0f);
    EXPECT_EQ (f.roll.xToTick (probe (f.roll).gridArea.getX()), 1920);
    probe (f.roll).horizontalZoomSlider.setValue (1.0, juce::sendNotificationSync); // zooming out clamps the offset
    EXPECT_EQ (probe (f.roll).scrollX, 0.0f);
}

//==============================================================================
TEST (PianoRollPaint, KeysGridAndNotes)
{
    RollFixture f (0, 4, { note (60, 960, 480), note (64, 1800, 1), note (62, 0, 480) });
    probe (f.roll).selectedNote = probe (f.roll).editNotes[2].get();
    juce::Image image (juce::Image::ARGB, f.roll.getWidth(), f.roll.getHeight(), true);
    {
        juce::Graphics g (image);
        f.roll.paintEntireComponent (g, true);
    }
    const auto px = [&] (int x, int y) { return image.getPixelAt (x, y); };
    const auto grid = juce::Colour (0xff808080).darker (0.8f);

    EXPECT_TRUE (near (px (540, 3), juce::Colour (0xff1a1a1a)));         // header band
    EXPECT_TRUE (near (px (50, f.yMidRow (106)), juce::Colours::black)); // A#6
    EXPECT_TRUE (near (px (50, f.yMidRow (107)), juce::Colours::white)); // B6
    EXPECT_TRUE (near (px (400, f.yMidRow (70)), grid));

    const auto blue = grid.overlaidWith (juce::Colour (0xff00bfff).withAlpha (0.7f));
    const auto yellow = grid.overlaidWith (juce::Colour (0xffffff00).withAlpha (0.8f));
    EXPECT_TRUE (near (px (f.xAtTick (1220), f.yMidRow (60)), blue))
        << px (f.xAtTick (1220), f.yMidRow (60)).toString() << " " << blue.toString();
    EXPECT_TRUE (near (px (f.xAtTick (240), f.yMidRow (62)), yellow));
    // One tick is drawn 2 pixels wide.
    EXPECT_FALSE (near (px (f.xAtTick (1800), f.yMidRow (64)), grid, 10));
    EXPECT_TRUE (near (px (f.xAtTick (1800) + 3, f.yMidRow (64)), grid));

    // Beat line at quarter 1, brighter than the grid beside it.
    EXPECT_GT (px (300, f.yMidRow (80)).getBrightness(), px (305, f.yMidRow (80)).getBrightness());
    // The top edge of a C row is brighter than that of any other row.
    const int cLine = 86 + (108 - 96) * 12, otherLine = cLine + 12;
    EXPECT_GT (px (700, cLine).getBrightness(), px (700, otherLine).getBrightness());
    EXPECT_GT (px (700, otherLine).getBrightness(), px (700, otherLine + 5).getBrightness());

    // Pitches without a row are not drawn: at zoom 0.5 where pitch 20 would lie
    // is the empty band under the last row.
    RollFixture band (0, 4, { note (20, 0, 3840), note (109, 0, 3840) });
    probe (band.roll).verticalZoomSlider.setValue (0.5, juce::sendNotificationSync);
    juce::Image image2 (juce::Image::ARGB, band.roll.getWidth(), band.roll.getHeight(), true);
    {
        juce::Graphics g (image2);
        band.roll.paintEntireComponent (g, true);
    }
    EXPECT_TRUE (near (image2.getPixelAt (400, 86 + 88 * 6 + 3), grid));
}

TEST (PianoRollPaint, ChildrenAtTheirPlaces)
{
    RollFixture f;
    auto& r = f.roll;
    // The title's row with the close button at its end; the tools in one
    // row under it at this width.
    EXPECT_EQ (probe (r).closeButton.getBounds(), juce::Rectangle<int> (978, 2, 34, 26));
    EXPECT_EQ (probe (r).drawButton.getBounds(), juce::Rectangle<int> (10, 34, 70, 32));
    EXPECT_EQ (probe (r).eraseButton.getBounds(), juce::Rectangle<int> (238, 34, 70, 32));
    EXPECT_EQ (probe (r).gridLabel.getBounds(), juce::Rectangle<int> (326, 34, 26, 32));
    EXPECT_EQ (probe (r).gridBox.getBounds(), juce::Rectangle<int> (358, 34, 90, 32));
    EXPECT_EQ (probe (r).velocityButton.getBounds(), juce::Rectangle<int> (784, 34, 45, 32));
    EXPECT_EQ (probe (r).verticalScrollBar.getBounds(), juce::Rectangle<int> (1006, 86, 14, 586));
    EXPECT_EQ (probe (r).horizontalScrollBar.getBounds(), juce::Rectangle<int> (60, 672, 946, 14));
    EXPECT_EQ (probe (r).verticalZoomSlider.getBounds(), juce::Rectangle<int> (981, 571, 14, 70));
    EXPECT_EQ (probe (r).horizontalZoomSlider.getBounds(), juce::Rectangle<int> (925, 647, 70, 14));
    EXPECT_EQ (probe (r).gridBox.getSelectedId(), 3);
    EXPECT_EQ (probe (r).gridBox.getText(), "1/16");

    // The tool buttons: exactly one on, even when the one that is on is clicked.
    EXPECT_TRUE (probe (r).drawButton.getToggleState());
    for (auto* b :
         { &probe (r).selectButton, &probe (r).drawButton, &probe (r).drawButton, &probe (r).eraseButton, &probe (r).resizeButton })
    {
        b->triggerClick();
        brevora::test::pumpMessages (20);
        int on = 0;
        for (auto* t : { &probe (r).drawButton, &probe (r).selectButton, &probe (r).resizeButton, &probe (r).eraseButton })
            on += t->getToggleState() ? 1 : 0;
        EXPECT_EQ (on, 1);
        EXPECT_TRUE (b->getToggleState()) << b->getButtonText();
    }
    EXPECT_EQ (probe (r).currentTool, PianoRollTool::Resize);
}

//==============================================================================
namespace
{
struct EditorWithRoll : EditorHarness
{
    ClipComponent* clip = nullptr;
    const std::vector<MidiNote> original { { 60, 0, 480, 90 }, { 20, 0, 240, 70 }, { 109, 480, 240, 80 } };

    EditorWithRoll()
    {
        clip = arrangementOf (*editor).addClip (2, 4, 4, original);
        arrangementOf (*editor).getSong().clearHistory();
        rollsOf (*editor).open (clip);
    }

    PianoRollComponent& roll() { return *parts (*editor).pianoRoll; }

    // A Draw click at (tick, pitch) through synthesized mouse events.
    void drawNote (int tick, int pitch)
    {
        auto& r = roll();
        const auto geo = r.geometry();
        const juce::Point<int> p { (int) std::ceil (geo.xOfTick (tick)), (int) (geo.rowTop (pitch) + geo.rowHeight() / 2) };
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(),
                                  p.toFloat(),
                                  {},
                                  1.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  0.0f,
                                  &r,
                                  &r,
                                  now,
                                  p.toFloat(),
                                  now,
                                  1,
                                  false);
        r.mouseDown (e);
        r.mouseUp (e);
    }

    void pressX()
    {
        probe (roll()).closeButton.triggerClick();
        brevora::test::pumpMessages (30);
    }

    std::vector<MidiNote> publishedNotes()
    {
        for (const auto& c : published())
            if (c.track == 2)
                return c.notes;
        return {};
    }
};
} // namespace

TEST (PianoRollEditor, OpensOverTheWholeWindowAndFollowsItsSize)
{
    EditorWithRoll h;
    auto& e = *h.editor;
    ASSERT_TRUE (rollsOf (e).isOpen());
    EXPECT_EQ (parts (e).pianoRoll->getParentComponent(), &e);
    EXPECT_EQ (parts (e).pianoRoll->getBounds(), e.getLocalBounds());
    // Above every child but the window's always-on-top resize corner.
    for (int i = e.getIndexOfChildComponent (parts (e).pianoRoll) + 1; i < e.getNumChildComponents(); ++i)
        EXPECT_TRUE (e.getChildComponent (i)->isAlwaysOnTop()) << i;

    e.setSize (1400, 900);
    EXPECT_EQ (parts (e).pianoRoll->getBounds(), juce::Rectangle<int> (0, 0, 1400, 900));
    EXPECT_EQ (probe (*parts (e).pianoRoll).gridArea, juce::Rectangle<int> (60, 86, 1340, 814));
    EXPECT_EQ (probe (*parts (e).pianoRoll).closeButton.getX(), 1358);

    rollsOf (e).open (nullptr);
    EXPECT_TRUE (rollsOf (e).isOpen());

    // Keys the piano roll passes on do not reach the arrangement under it.
    arrangementOf (e).setTool (EditTool::Select);
    parts (e).selectedClip = h.clip;
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (parts (e).clips.size(), 1u);
}

TEST (PianoRollEditor, EachEditIsOneUndoableStepAndPublishes)
{
    EditorWithRoll h;
    auto& e = *h.editor;
    h.drawNote (960, 72);
    auto edited = h.original;
    edited.push_back ({ 72, 960, 240, 100 });
    // The edit is the song's at once, and plays; notes without a row stay
    // as they were, in their places.
    EXPECT_EQ (h.clip->notes(), edited);
    EXPECT_EQ (h.publishedNotes(), edited);

    h.pressX();
    EXPECT_FALSE (rollsOf (e).isOpen());
    EXPECT_EQ (h.clip->notes(), edited);
    EXPECT_EQ (h.publishedNotes(), edited);

    ASSERT_TRUE (arrangementOf (e).undo());
    ASSERT_EQ (parts (e).clips.size(), 1u); // one step: the clip itself is still there
    EXPECT_EQ (parts (e).clips[0]->notes(), h.original);
    EXPECT_EQ (h.publishedNotes(), h.original);
    EXPECT_FALSE (arrangementOf (e).getSong().canUndo());
    ASSERT_TRUE (arrangementOf (e).redo());
    EXPECT_EQ (parts (e).clips[0]->notes(), edited);
    EXPECT_EQ (h.publishedNotes(), edited);
}

TEST (PianoRollEditor, CloseWithoutEditsAddsNoStep)
{
    EditorWithRoll h;
    h.pressX();
    EXPECT_EQ (h.clip->notes(), h.original);
    EXPECT_FALSE (arrangementOf (*h.editor).getSong().canUndo());
}

TEST (PianoRollEditor, ReopeningReplacesTheHiddenPianoRoll)
{
    EditorWithRoll h;
    auto& e = *h.editor;
    auto* second = arrangementOf (e).addClip (1, 0, 4);
    h.drawNote (0, 80);
    h.pressX();
    juce::Component::SafePointer<PianoRollComponent> first (parts (e).pianoRoll);
    rollsOf (e).open (second);
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (parts (e).pianoRoll->getClipId(), second->clipId());
    EXPECT_EQ (h.clip->notes().back(), (MidiNote { 80, 0, 240, 100 }));

    // An open piano roll replaced by another has made its edits already.
    h.drawNote (0, 81);
    rollsOf (e).open (h.clip);
    EXPECT_EQ (second->notes(), (std::vector<MidiNote> { { 81, 0, 240, 100 } }));
    EXPECT_EQ (parts (e).pianoRoll->copyOfEditNotes(), h.clip->notes());
}

// Watches the piano roll go and records the clip's notes at that moment: the
// editor's clips outlive its piano roll.
struct NotesAtDeletion : juce::ComponentListener
{
    const ClipComponent* clip = nullptr;
    std::optional<std::vector<MidiNote>> notes;
    void componentBeingDeleted (juce::Component&) override { notes = clip->notes(); }
};

TEST (PianoRollEditor, ClosingTheWindowKeepsTheOpenPianoRollsEdits)
{
    EditorWithRoll h;
    h.drawNote (1920, 67);
    NotesAtDeletion watcher;
    watcher.clip = h.clip;
    h.roll().addComponentListener (&watcher);
    auto edited = h.original;
    edited.push_back ({ 67, 1920, 240, 100 });

    h.editor.reset();
    ASSERT_TRUE (watcher.notes.has_value());
    EXPECT_EQ (*watcher.notes, edited);

    // And the state the host keeps has them.
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    const auto block = ArrangementState::readBlock (state.getData(), (int) state.getSize());
    ASSERT_TRUE (block.ours.has_value());
    ASSERT_EQ (block.ours->arrangement.clips.size(), 1u);
    EXPECT_EQ (block.ours->arrangement.clips[0].notes, edited);
}

TEST (PianoRollEditor, ClosingTheWindowWritesNothingFromAHiddenPianoRoll)
{
    EditorWithRoll h;
    h.pressX();
    NotesAtDeletion watcher;
    watcher.clip = h.clip;
    h.roll().addComponentListener (&watcher);
    h.drawNote (0, 90);
    h.editor.reset();
    ASSERT_TRUE (watcher.notes.has_value());
    EXPECT_EQ (*watcher.notes, h.original);
}

TEST (PianoRollEditor, DoubleClickOpensTheSelectedClip)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* clip = arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 960, 100 } });
    h.press ({ h.xOf (1), h.yOfLane (0) });
    h.release ({ h.xOf (1), h.yOfLane (0) });
    arrangementOf (e).mouseDoubleClick (h.event ({ h.xOf (1), h.yOfLane (0) }, {}, 2));
    ASSERT_TRUE (rollsOf (e).isOpen());
    EXPECT_EQ (probe (*parts (e).pianoRoll).clipStartQ, 0);
    EXPECT_EQ (probe (*parts (e).pianoRoll).clipLengthQ, 4);
    EXPECT_EQ (parts (e).pianoRoll->copyOfEditNotes(), clip->notes());

    // The playhead is not drawn across the open piano roll.
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    }
    const auto x = arrangementOf (e).playheadX();
    ASSERT_TRUE (x.has_value());
    EXPECT_FALSE (near (image.getPixelAt (*x, parts (e).gridArea.getY() + 30), juce::Colour (0xffff0000), 20));
}

//==============================================================================
namespace
{
juce::Image paintedWithGraphics (int w, int h, std::initializer_list<std::pair<juce::Rectangle<float>, NoteSpritePainter::Style>> notes)
{
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    for (const auto& [body, style] : notes)
    {
        g.setColour (style.fill);
        g.fillRoundedRectangle (body, style.cornerSize);
        g.setColour (style.outline);
        g.drawRoundedRectangle (body, style.cornerSize, style.outlineThickness);
    }
    return image;
}

// The largest difference of any channel of any pixel, premultiplied as stored.
int largestDifference (const juce::Image& a, const juce::Image& b)
{
    const juce::Image::BitmapData pa (a, juce::Image::BitmapData::readOnly), pb (b, juce::Image::BitmapData::readOnly);
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (pa.getPixelPointer (x, y));
            const auto* q = reinterpret_cast<const juce::PixelARGB*> (pb.getPixelPointer (x, y));
            for (auto d :
                 { p->getAlpha() - q->getAlpha(), p->getRed() - q->getRed(), p->getGreen() - q->getGreen(), p->getBlue() - q->getBlue() })
                worst = std::max (worst, std::abs (d));
        }
    return worst;
}
} // namespace

TEST (NoteSpritePainter, DrawsWhatTheGraphicsContextDrawsOnWholePixels)
{
    const NoteSpritePainter::Style blue { juce::Colour (0xff00bfff).withAlpha (0.7f), juce::Colours::white.withAlpha (0.5f), 1.0f, 3.0f };
    const NoteSpritePainter::Style lime { juce::Colour (0xff00ff00).withAlpha (0.6f), juce::Colours::white.withAlpha (0.7f), 1.5f, 3.0f };
    const NoteSpritePainter::Style solid { juce::Colour (0xff800080), juce::Colours::white, 2.0f, 6.0f };

    using Note = std::pair<juce::Rectangle<float>, NoteSpritePainter::Style>;
    const std::vector<std::vector<Note>> cases {
        { { { 10, 10, 40, 8 }, blue } },                                                          // wide: ends and repeated middle
        { { { 10, 10, 2, 8 }, blue }, { { 20, 10, 9, 8 }, blue } },                               // narrow: whole sprites
        { { { 10, 10, 10, 8 }, blue } },                                                          // one past the widest sprite
        { { { 5, 4, 60, 32 }, lime } },                                                           // tall, thicker outline
        { { { 5, 4, 30, 2 }, blue } },                                                            // as low as a row at half zoom
        { { { 5, 4, 50, 20 }, solid } },                                                          // opaque fill
        { { { 10, 10, 40, 8 }, blue }, { { 30, 10, 40, 8 }, lime }, { { 20, 10, 8, 8 }, blue } }, // overlaps, in order
        { { { -20, -3, 40, 8 }, blue }, { { 70, 30, 40, 8 }, lime } },                            // cut by the image edges
    };

    NoteSpritePainter painter;
    for (size_t i = 0; i < cases.size(); ++i)
    {
        juce::Image ours (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
        juce::Image reference (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
        {
            juce::Image::BitmapData pixels (ours, juce::Image::BitmapData::readWrite);
            for (const auto& [body, style] : cases[i])
                painter.paint (pixels, body, style);
        }
        {
            juce::Graphics g (reference);
            for (const auto& [body, style] : cases[i])
            {
                g.setColour (style.fill);
                g.fillRoundedRectangle (body, style.cornerSize);
                g.setColour (style.outline);
                g.drawRoundedRectangle (body, style.cornerSize, style.outlineThickness);
            }
        }
        // Within the rounding of compositing through a sprite; a misplaced end
        // or middle differs by far more.
        EXPECT_LE (largestDifference (ours, reference), 8) << "case " << i;
    }

    // Fractional positions land on the nearest whole pixel.
    juce::Image ours (juce::Image::ARGB, 100, 40, true, juce::SoftwareImageType());
    {
        juce::Image::BitmapData pixels (ours, juce::Image::BitmapData::readWrite);
        painter.paint (pixels, { 10.4f, 9.6f, 39.7f, 8.2f }, blue);
    }
    EXPECT_LE (largestDifference (ours, paintedWithGraphics (100, 40, { { { 10, 10, 40, 8 }, blue } })), 8);
}

// A piano roll that has painted before and then changed must draw what a
// new piano roll in the same state draws: nothing stale from its note cache.
TEST (PianoRollPaint, RepaintAfterAChangeMatchesAFreshPaint)
{
    const std::vector<MidiNote> notes { note (60, 960, 480), note (62, 0, 480), note (60, 1200, 960), note (100, 3000, 600) };
    const auto paintOf = [] (PianoRollComponent& r)
    {
        juce::Image image (juce::Image::ARGB, r.getWidth(), r.getHeight(), true, juce::SoftwareImageType());
        juce::Graphics g (image);
        r.paintEntireComponent (g, true);
        return image;
    };

    struct Change
    {
        const char* name;
        std::function<void (RollFixture&)> apply;
    };
    const std::vector<Change> changes {
        { "move by mouse, still held",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Select);
              f.press (f.at (1100, 60));
              f.drag (f.at (2100, 64));
          } },
        { "move by mouse, released",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Select);
              f.gesture (f.at (1100, 60), { f.at (2100, 64) });
          } },
        { "resize",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Resize);
              f.gesture ({ f.xAtTick (1440) - 1, f.yMidRow (60) }, { f.at (3000, 60) });
          } },
        { "erase",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Erase);
              f.click (f.at (100, 62));
          } },
        { "draw", [] (RollFixture& f) { f.gesture (f.at (2400, 70), { f.at (3000, 70) }); } },
        { "select nothing",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Select);
              f.click (f.at (100, 62));
              f.click (f.at (2400, 80));
          } },
        { "scroll", [] (RollFixture& f) { f.wheel (-1.0f); } },
        { "zoom", [] (RollFixture& f) { f.wheel (3.0f, juce::ModifierKeys::altModifier); } },
        { "undo",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Erase);
              f.click (f.at (100, 62));
              f.roll.undoEdit();
          } },
        { "resize window", [] (RollFixture& f) { f.roll.setSize (900, 500); } },
    };

    for (const auto& change : changes)
    {
        RollFixture f (0, 4, notes);
        paintOf (f.roll);
        change.apply (f);
        const auto repainted = paintOf (f.roll);

        // The same state built from scratch.
        RollFixture fresh (0, 4, f.roll.copyOfEditNotes());
        fresh.roll.setSize (f.roll.getWidth(), f.roll.getHeight());
        probe (fresh.roll).verticalZoomSlider.setValue (probe (f.roll).zoomY, juce::sendNotificationSync);
        probe (fresh.roll).scrollY = probe (f.roll).scrollY;
        fresh.roll.updateScrollBars();
        if (probe (f.roll).selectedNote != nullptr)
            for (size_t i = 0; i < probe (f.roll).editNotes.size(); ++i)
                if (probe (f.roll).editNotes[i].get() == probe (f.roll).selectedNote)
                    probe (fresh.roll).selectedNote = probe (fresh.roll).editNotes[i].get();
        // A gesture still held starts the same way on the fresh piano roll: a
        // press on the selected note, or a drawn note's press and drag.
        if (f.runs<MoveNotesGesture>())
        {
            auto* lead = probe (fresh.roll).selectedNote;
            ASSERT_NE (lead, nullptr) << change.name;
            fresh.roll.setTool (PianoRollTool::Select);
            fresh.press (fresh.roll.geometry().hitBody (*lead).getCentre().toInt());
            ASSERT_TRUE (fresh.runs<MoveNotesGesture>()) << change.name;
            ASSERT_EQ (probe (fresh.roll).selectedNote, lead) << change.name;
        }
        if (const auto* pending = f.pendingNote())
        {
            fresh.roll.setTool (PianoRollTool::Draw);
            fresh.press (fresh.at (pending->startTick, pending->pitch));
            fresh.drag (fresh.at (pending->startTick + pending->lengthTicks, pending->pitch));
            ASSERT_NE (fresh.pendingNote(), nullptr) << change.name;
            ASSERT_EQ (*fresh.pendingNote(), *pending) << change.name;
        }
        fresh.roll.setTool (probe (f.roll).currentTool);

        EXPECT_EQ (largestDifference (repainted, paintOf (fresh.roll)), 0) << change.name;
    }
}

//==============================================================================
TEST (PianoRollGeometry, ConversionsFollowScrollAndZoom)
{
    PianoRollGeometry geo;
    geo.gridArea = { 60, 50, 960, 600 };
    geo.clipLengthQ = 8;

    struct Case
    {
        float scrollX, scrollY, zoomX, zoomY;
        int x, y, tick, pitch;
    };
    for (auto c : std::initializer_list<Case> {
             { 0, 0, 1, 1, 60 + 480, 50 + 12 * 48, 3840, 60 }, // half way along an 8-quarter clip
             { 0, 0, 2, 1, 60 + 480, 50, 1920, 108 },          // twice as wide: a quarter of the clip
             { 480, 0, 2, 1, 60 + 480, 50, 3840, 108 },        // scrolled by half a grid width
             { 0, 120, 1, 1, 60, 50, 0, 98 },                  // ten rows scrolled up
             { 0, 0, 1, 0.5f, 60, 50 + 6 * 87, 0, 21 },        // half-height rows: the lowest
             { 0, 0, 1, 0.5f, 60, 50 + 6 * 88, 0, -1 },        // and the empty band under it
             { 0, 0, 1, 1, 60 + 5000, 50, 8 * 960 - 1, 108 },  // right of the clip: its last tick
         })
    {
        geo.scrollX = c.scrollX;
        geo.scrollY = c.scrollY;
        geo.zoomX = c.zoomX;
        geo.zoomY = c.zoomY;
        EXPECT_EQ (geo.xToTick (c.x), c.tick) << c.x << " at zoom " << c.zoomX;
        EXPECT_EQ (geo.yToPitch (c.y), c.pitch) << c.y << " at zoom " << c.zoomY;
    }

    // Off the keyboard a moved note keeps to the nearer end.
    geo = {};
    geo.gridArea = { 60, 50, 960, 600 };
    EXPECT_EQ (geo.yToPitchClamped (50 - 13), 108);
    EXPECT_EQ (geo.yToPitchClamped (50 + 88 * 12), 21);
    EXPECT_EQ (geo.yToPitchClamped (50 + 12 * 48), 60);

    // Scroll limits: the content beyond the grid, never below 0.
    EXPECT_EQ (geo.maxScrollY(), 456.0f);
    EXPECT_EQ (geo.maxScrollX(), 0.0f);
    geo.zoomY = 0.5f;
    geo.zoomX = 3.0f;
    EXPECT_EQ (geo.maxScrollY(), 0.0f);
    EXPECT_EQ (geo.clampScrollX (5000.0f), 1920.0f);

    // Before the first layout there is no grid to measure against.
    PianoRollGeometry empty;
    EXPECT_EQ (empty.xToTick (100), 0);

    // Snapping never overflows, whatever the distance.
    EXPECT_EQ (PianoRollGeometry::snapTicks (INT_MAX, 960), INT_MAX - INT_MAX % 960);
    // Below 0 the division truncates toward zero, as the editor's grid does.
    EXPECT_EQ (PianoRollGeometry::snapTicks (-240, 240), 0);
    EXPECT_EQ (PianoRollGeometry::snapTicks (-360, 240), -240);
}

TEST (PianoRollEditor, AStateFromTheHostClosesThePianoRollOfAClipItReplaces)
{
    EditorWithRoll h;
    juce::MemoryBlock state;
    h.processor.getStateInformation (state);
    h.drawNote (0, 75);

    h.processor.setStateInformation (state.getData(), (int) state.getSize());
    brevora::test::pumpMessages (50);

    auto& e = *h.editor;
    ASSERT_EQ (parts (e).clips.size(), 1u);
    EXPECT_NE (parts (e).clips[0].get(), nullptr);
    EXPECT_FALSE (rollsOf (e).isOpen());
    ASSERT_NE (parts (e).pianoRoll, nullptr);
    EXPECT_EQ (arrangementOf (e).findClip (parts (e).pianoRoll->getClipId()), nullptr);
    EXPECT_EQ (parts (e).clips[0]->notes(), h.original);
    h.editor.reset();
}

// What the host saves while the piano roll is open holds its edits; the
// standalone asks for the state before it destroys the editor, and gets the same.
TEST (PianoRollEditor, TheHostSavesTheOpenPianoRollsEdits)
{
    EditorWithRoll h;
    const auto savedNotes = [&h]
    {
        juce::MemoryBlock state;
        h.processor.getStateInformation (state);
        const auto block = ArrangementState::readBlock (state.getData(), (int) state.getSize());
        EXPECT_TRUE (block.ours.has_value());
        return block.ours && block.ours->arrangement.clips.size() == 1 ? block.ours->arrangement.clips[0].notes : std::vector<MidiNote> {};
    };

    h.drawNote (1920, 67);
    auto edited = h.original;
    edited.push_back ({ 67, 1920, 240, 100 });
    EXPECT_EQ (savedNotes(), edited);
    EXPECT_EQ (h.clip->notes(), edited);
    EXPECT_EQ (arrangementOf (*h.editor).getSong().getUndoName(), "Edit notes");

    // An undo inside the piano roll is what the user sees too.
    h.roll().undoEdit();
    EXPECT_EQ (savedNotes(), h.original);
    h.roll().redoEdit();
    EXPECT_EQ (savedNotes(), edited);

    // The standalone's order when it quits: the state first, then the editor goes.
    juce::MemoryBlock atQuit;
    h.processor.getStateInformation (atQuit);
    h.editor.reset();
    juce::MemoryBlock afterClose;
    h.processor.getStateInformation (afterClose);
    EXPECT_TRUE (atQuit == afterClose);
    EXPECT_EQ (savedNotes(), edited);
}

// A note whose row the grid's bottom edge cuts is drawn only down to that
// edge: nothing of it lands on the lane or the scroll bar below the grid.
TEST (PianoRollPainting, NotesInTheLastRowStopAtTheGridsEdge)
{
    const auto picture = [] (std::vector<MidiNote> notes)
    {
        RollFixture f (0, 4, std::move (notes));
        f.roll.showLane (1); // a controller lane: it shows nothing of the notes
        auto p = probe (f.roll);
        // Middle C's row (12 pixels at zoom 1, rows from pitch 108 down)
        // straddles the grid's bottom edge, 5 pixels of it in view.
        p.scrollY = (float) ((108 - 60) * 12 - p.gridArea.getHeight() + 5);
        juce::Image image (juce::Image::ARGB, f.roll.getWidth(), f.roll.getHeight(), true);
        {
            juce::Graphics g (image);
            f.roll.paint (g);
        }
        return std::pair { image, p.gridArea };
    };
    // A long note at 60 and a short one, both drawn across the edge.
    const auto [withNotes, grid] = picture ({ { 60, 0, 1920, 100 }, { 60, 2400, 240, 100 } });
    const auto [without, sameGrid] = picture ({});
    ASSERT_EQ (grid, sameGrid);
    int differsInGrid = 0;
    for (int x = grid.getX(); x < grid.getRight(); ++x)
    {
        for (int y = grid.getY(); y < grid.getBottom(); ++y)
            differsInGrid += withNotes.getPixelAt (x, y) != without.getPixelAt (x, y) ? 1 : 0;
        for (int y = grid.getBottom(); y < withNotes.getHeight(); ++y)
            ASSERT_EQ (withNotes.getPixelAt (x, y), without.getPixelAt (x, y)) << x << ", " << y;
    }
    EXPECT_GT (differsInGrid, 0); // the notes' visible part is drawn
}
