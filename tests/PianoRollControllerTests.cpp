#include "PianoRollFixture.h"
#include "arrangement/ArrangementGeometry.h"
#include "pianoroll/ControlBandGesture.h"
#include "pianoroll/ControlDrawGesture.h"
#include "pianoroll/ControlMoveGesture.h"
#include "pianoroll/ControlRampGesture.h"
#include "pianoroll/ControllerLaneGeometry.h"

#include <gtest/gtest.h>

#include <set>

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
using Controls = std::vector<ControlEvent>;
constexpr int Bend = ControlEvent::PitchBendLane;
constexpr int Mod = 1;

ControlEvent cc (int number, int tick, int value) { return { tick, ControlType::controlChange, number, value }; }
ControlEvent bend (int tick, int value) { return { tick, ControlType::pitchBend, 0, value }; }

// The lane's pixels worked out from its rectangle, apart from the piano
// roll's geometry: values rise from 4 pixels over the lane's bottom to 4
// pixels under its top, pitch bend's centre halfway.
struct LanePixels
{
    int top = 0, bottom = 0;
    explicit LanePixels (RollFixture& f)
        : top (probe (f.roll).velocityLane.getY() + 4)
        , bottom (probe (f.roll).velocityLane.getBottom() - 4)
    {
    }
    int ccY (int value) const { return bottom - (int) std::lround ((double) (bottom - top) * value / 127.0); }
    int centre() const { return (top + bottom) / 2; }
    int bendY (int value) const
    {
        const double half = (bottom - top) / 2.0;
        return (int) std::lround ((top + bottom) / 2.0 - value * half / (value >= 0 ? 8191.0 : 8192.0));
    }
};

// A point's x: half a pixel in, so that the tick under it is the point's.
int xOf (RollFixture& f, int tick) { return (int) std::ceil (f.roll.geometry().xOfTick (tick)); }

// A roll over a clip holding these controller events from the start, the
// lane showing `lane`.
struct ControllerRoll : RollFixture
{
    ControllerRoll (int lane, Controls controls, Notes notes = {}, int lengthQ = 4)
        : RollFixture (0, lengthQ, notes)
    {
        if (!controls.empty())
            SongCommands (song).replaceClipContent (clipId, notes, std::move (controls));
        song.clearHistory();
        roll.showLane (lane);
        // Middle C's rows in view over the lane.
        roll.scrollBarMoved (&probe (roll).verticalScrollBar, 200.0);
    }

    void pressWith (juce::Point<int> p, juce::ModifierKeys mods) { roll.mouseDown (event (p, mods)); }
    void dragWith (juce::Point<int> p, juce::ModifierKeys mods) { roll.mouseDrag (event (p, mods)); }
    void releaseWith (juce::Point<int> p, juce::ModifierKeys mods) { roll.mouseUp (event (p, mods)); }
    void clickWith (juce::Point<int> p, juce::ModifierKeys mods)
    {
        pressWith (p, mods);
        releaseWith (p, mods);
    }
    Controls lane (int which) const
    {
        Controls events;
        for (const auto& e : clip().controls)
            if (e.lane() == which)
                events.push_back (e);
        return events;
    }
};

const juce::ModifierKeys alt = juce::ModifierKeys::altModifier;
const juce::ModifierKeys shift = juce::ModifierKeys::shiftModifier;
const juce::ModifierKeys command = juce::ModifierKeys::commandModifier;
} // namespace

//==============================================================================
TEST (PianoRollControllerGeometry, ValuesAndPixelsForEachKindOfLane)
{
    // A 127-pixel span for the 0..127 lanes (one value a pixel) and a
    // 128-pixel one for pitch bend (64 pixels a half, centre at 74).
    struct Case
    {
        int lane, top, bottom;
        int y, value;     // valueAt (y)
        int v, expectedY; // yOfValue (v), rounded
    };
    const Case cases[] = {
        { Mod, 10, 137, 10, 127, 127, 10 },       { Mod, 10, 137, 137, 0, 0, 137 },
        { Mod, 10, 137, 73, 64, 64, 73 },         { Mod, 10, 137, -40, 127, 500, 10 }, // above the lane and out of range: clamped
        { Mod, 10, 137, 300, 0, -5, 137 },        { ControlEvent::PressureLane, 10, 137, 100, 37, 37, 100 },
        { 64, 10, 137, 12, 125, 125, 12 },        { Bend, 10, 138, 74, 0, 0, 74 },
        { Bend, 10, 138, 10, 8191, 8191, 10 },    { Bend, 10, 138, 138, -8192, -8192, 138 },
        { Bend, 10, 138, 58, 2048, 4096, 42 },    // 16 pixels over the centre: a quarter of the way up
        { Bend, 10, 138, 90, -2048, -4096, 106 }, // and under it
        { Bend, 10, 138, 73, 128, 8191, 10 },     { Bend, 10, 138, -5, 8191, 20000, 10 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << " y " << c.y << " v " << c.v);
        const ControllerLaneGeometry lane { c.lane, c.top, c.bottom };
        EXPECT_EQ (lane.valueAt (c.y), c.value);
        EXPECT_EQ ((int) std::lround (lane.yOfValue (c.v)), c.expectedY);
    }

    // Every value of a lane comes back from its own pixel within one pixel's worth.
    for (const int laneKind : { Mod, Bend })
    {
        const ControllerLaneGeometry lane { laneKind, 100, 182 };
        const int perPixel = laneKind == Bend ? 16384 / 82 + 1 : 127 / 82 + 1;
        for (int v = lane.minValue(); v <= lane.maxValue(); v += laneKind == Bend ? 97 : 1)
            EXPECT_NEAR (lane.valueAt ((int) std::lround (lane.yOfValue (v))), v, perPixel) << v;
    }
}

TEST (PianoRollControllerGeometry, ThinningIsAGridStepOrAPixelWhicheverIsCoarser)
{
    struct Case
    {
        int gridTicks;
        float pixelsPerTick;
        int step;
    } const cases[] = {
        { 240, 0.25f, 240 },                         // 4 ticks a pixel: the grid
        { 120, 1.0f / 128.0f, 128 },                 // 128 ticks a pixel: the pixel
        { 60, 1.0f / 100.5f, 101 },                  // a pixel's ticks rounded up
        { 0, 1.0f / 3.0f, 3 },                       // no grid: one a pixel
        { 960, 2.0f, 960 },          { 0, 0.0f, 1 }, // no width: every tick
    };
    for (const auto& c : cases)
        EXPECT_EQ (ControllerLaneGeometry::thinningStep (c.gridTicks, c.pixelsPerTick), c.step) << c.gridTicks << " " << c.pixelsPerTick;

    struct Start
    {
        int tick, step, start;
    } const starts[] = { { 0, 240, 0 }, { 239, 240, 0 }, { 240, 240, 240 }, { 1000, 128, 896 }, { 77, 1, 77 }, { -5, 240, 0 } };
    for (const auto& s : starts)
        EXPECT_EQ (ControllerLaneGeometry::stepStart (s.tick, s.step), s.start) << s.tick;
}

//==============================================================================
// A freehand drag with the Draw tool, one pixel at a time along a rising line:
// at most one point per thinning step, each on a step's start, none two in one
// step, values on the line, the lane's points it passed over replaced and the
// others kept; one undo takes the whole drag back.
TEST (PianoRollController, FreehandDragLeavesThinnedPointsOnTheLine)
{
    struct Case
    {
        const char* name;
        int lengthQ, gridId, step; // 4 quarters: 4 ticks a pixel; 128 quarters: 128 ticks a pixel
    } const cases[] = { { "grid coarser", 4, 3, 240 }, { "pixel coarser", 128, 4, 128 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const int clipTicks = c.lengthQ * 960;
        const int from = clipTicks / 8, to = clipTicks / 2;
        // One point before the drag, two inside its span, one after.
        const Controls before {
            cc (Mod, 0, 5), cc (Mod, from + c.step * 3 + 1, 9), cc (Mod, from + c.step * 5, 9), cc (Mod, clipTicks - 1, 7)
        };
        ControllerRoll f (Mod, before, {}, c.lengthQ);
        f.setGrid (c.gridId);
        const LanePixels px (f);
        const auto valueAt = [&] (int x) { return 20 + 80 * (x - xOf (f, from)) / std::max (1, xOf (f, to) - xOf (f, from)); };

        f.press ({ xOf (f, from), px.ccY (valueAt (xOf (f, from))) });
        ASSERT_TRUE (f.runs<ControlDrawGesture>());
        for (int x = xOf (f, from) + 1; x <= xOf (f, to); ++x)
            f.drag ({ x, px.ccY (valueAt (x)) });
        f.release ({ xOf (f, to), px.ccY (valueAt (xOf (f, to))) });

        const auto drawn = f.lane (Mod);
        ASSERT_GE (drawn.size(), 4u);
        EXPECT_EQ (drawn.front(), cc (Mod, 0, 5));
        EXPECT_EQ (drawn.back(), cc (Mod, clipTicks - 1, 7));
        std::set<int> steps;
        const double perPixel = (double) clipTicks / 960.0;
        for (size_t i = 1; i + 1 < drawn.size(); ++i)
        {
            const auto& e = drawn[i];
            SCOPED_TRACE (e.tick);
            EXPECT_EQ (e.tick % c.step, 0);
            EXPECT_TRUE (steps.insert (e.tick / c.step).second);
            EXPECT_GE (e.tick, from - c.step);
            EXPECT_LE (e.tick, to);
            if (i > 1)
            {
                EXPECT_GE (e.tick - drawn[i - 1].tick, std::max ((double) c.step, perPixel) - 0.5);
            }
            // On the line: within the values a step's pixels cover, and a pixel's rounding.
            const double expected = 20.0 + 80.0 * (e.tick - from) / (double) (to - from);
            EXPECT_NEAR (e.value, expected, 80.0 * (c.step + perPixel) / (to - from) + 2.0);
        }
        // Every step from the first to the last holds one point.
        EXPECT_EQ ((int) steps.size(), *steps.rbegin() - *steps.begin() + 1);
        EXPECT_EQ (drawn.size(), steps.size() + 2);

        EXPECT_TRUE (f.roll.undoEdit());
        EXPECT_EQ (f.clip().controls, before);
        EXPECT_FALSE (f.song.canUndo());
    }
}

// A click of the Draw tool sets one point at the step under it with the value
// under it; pitch bend is measured from the lane's centre line.
TEST (PianoRollController, ClickSetsAPointAroundTheCentreForPitchBend)
{
    struct Case
    {
        int lane;
        int dy;            // from the centre (bend) or from the bottom (others), in pixels
        int sign;          // of the value expected
        bool replaceFirst; // a point at the same step before the click
    } const cases[] = {
        { Bend, -20, 1, false }, { Bend, 20, -1, false }, { Bend, 0, 0, false }, { Bend, -41, 1, true },
        { Mod, -30, 1, false },  { 7, 0, 0, true },       { 64, -82, 1, false }, { ControlEvent::PressureLane, -50, 1, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "lane " << c.lane << " dy " << c.dy);
        const auto earlier = ControlEvent::forLane (c.lane, 480, 1);
        ControllerRoll f (c.lane, c.replaceFirst ? Controls { earlier, cc (99, 480, 3) } : Controls {});
        const LanePixels px (f);
        const int y = (c.lane == Bend ? px.centre() : px.bottom) + c.dy;
        f.click ({ xOf (f, 500), y });

        const auto points = f.lane (c.lane);
        ASSERT_EQ (points.size(), 1u);
        EXPECT_EQ (points[0].tick, 480); // the 1/16 step the click is in
        EXPECT_EQ (points[0].value > 0 ? 1 : (points[0].value < 0 ? -1 : 0), c.sign) << points[0].value;
        if (c.lane == Bend)
            EXPECT_NEAR (points[0].value, -c.dy * 8192.0 / ((px.bottom - px.top) / 2.0), 8192.0 / 41.0);
        else
            EXPECT_NEAR (points[0].value, -c.dy * 127.0 / (px.bottom - px.top), 1.0);
        // Another controller's point at the same tick stays.
        if (c.replaceFirst)
        {
            EXPECT_EQ (f.lane (99), Controls { cc (99, 480, 3) });
        }

        EXPECT_TRUE (f.roll.undoEdit());
        EXPECT_EQ (f.lane (c.lane), c.replaceFirst ? Controls { earlier } : Controls {});
    }
}

// A right-button drag and an Alt-drag draw a straight line of points at grid
// steps between the press and the release, in place of the lane's points
// between them.
TEST (PianoRollController, RampIsAStraightLineAtGridSteps)
{
    for (const bool rightButton : { true, false })
    {
        SCOPED_TRACE (rightButton ? "right button" : "alt");
        const auto mods = rightButton ? juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier) : alt;
        ControllerRoll f (Bend, { bend (600, 100), bend (3000, -7) });
        const LanePixels px (f);
        const juce::Point<int> start { xOf (f, 3360), px.bendY (-8192) }, finish { xOf (f, 480), px.bendY (8191) };
        f.pressWith (start, mods);
        ASSERT_TRUE (f.runs<ControlRampGesture>());
        f.dragWith ({ xOf (f, 1000), px.centre() }, mods);
        f.dragWith (finish, mods);
        f.releaseWith (finish, mods);

        const auto ramp = f.lane (Bend);
        ASSERT_EQ (ramp.size(), (3360u - 480u) / 240u + 1u);
        for (size_t i = 0; i < ramp.size(); ++i)
        {
            SCOPED_TRACE (i);
            EXPECT_EQ (ramp[i].tick, 480 + 240 * (int) i);
            // From the top at 480 to the bottom at 3360, on the line between.
            const double along = (ramp[i].tick - 480) / 2880.0;
            EXPECT_NEAR (ramp[i].value, 8191.0 + (-8192.0 - 8191.0) * along, 1.0);
        }
        EXPECT_EQ (ramp.front().value, 8191);
        EXPECT_EQ (ramp.back().value, -8192);

        EXPECT_TRUE (f.roll.undoEdit());
        EXPECT_EQ (f.lane (Bend), (Controls { bend (600, 100), bend (3000, -7) }));
    }
}

// Select: a click selects a point, a band in the lane selects the points in
// it, Shift+click adds one; a drag moves the selected points together, on the
// grid (anywhere with Alt) and in value, as one undoable step.
TEST (PianoRollController, SelectAndMovePoints)
{
    const Controls start { cc (Mod, 240, 40), cc (Mod, 960, 60), cc (7, 960, 100), cc (Mod, 1920, 80) };
    ControllerRoll f (Mod, start);
    f.roll.setTool (PianoRollTool::Select);
    const LanePixels px (f);

    // One point by a click.
    f.click ({ xOf (f, 960), px.ccY (60) });
    EXPECT_EQ (f.roll.selectedControls(), Controls { cc (Mod, 960, 60) });

    // A band over the first two; Shift+click adds the third.
    f.press ({ xOf (f, 100), px.top });
    ASSERT_TRUE (f.runs<ControlBandGesture>());
    f.drag ({ xOf (f, 1200), px.bottom });
    f.release ({ xOf (f, 1200), px.bottom });
    EXPECT_EQ (f.roll.selectedControls(), (Controls { cc (Mod, 240, 40), cc (Mod, 960, 60) }));
    f.clickWith ({ xOf (f, 1920), px.ccY (80) }, shift);
    EXPECT_EQ (f.roll.selectedControls(), (Controls { cc (Mod, 240, 40), cc (Mod, 960, 60), cc (Mod, 1920, 80) }));
    // Shift+click on a selected one takes it out.
    f.clickWith ({ xOf (f, 1920), px.ccY (80) }, shift);
    EXPECT_EQ (f.roll.selectedControls().size(), 2u);
    EXPECT_FALSE (f.song.canUndo()); // selecting is no edit

    // Dragged 250 ticks right (snapped to the 240 grid) and 10 up.
    f.press ({ xOf (f, 960), px.ccY (60) });
    ASSERT_TRUE (f.runs<ControlMoveGesture>());
    f.drag ({ xOf (f, 1210), px.ccY (70) });
    f.release ({ xOf (f, 1210), px.ccY (70) });
    EXPECT_EQ (f.lane (Mod), (Controls { cc (Mod, 480, 50), cc (Mod, 1200, 70), cc (Mod, 1920, 80) }));
    EXPECT_EQ (f.lane (7), Controls { cc (7, 960, 100) }); // another controller's point stays

    // With Alt the time is not snapped.
    f.pressWith ({ xOf (f, 1200), px.ccY (70) }, alt);
    f.dragWith ({ xOf (f, 1300), px.ccY (70) }, alt);
    f.releaseWith ({ xOf (f, 1300), px.ccY (70) }, alt);
    const auto altMoved = f.lane (Mod);
    ASSERT_EQ (altMoved.size(), 3u);
    EXPECT_EQ (altMoved[0].tick, 580);
    EXPECT_EQ (altMoved[1].tick, 1300);

    // The group keeps its shape at the lane's top: the values stop together.
    f.press ({ xOf (f, 1300), px.ccY (70) });
    f.drag ({ xOf (f, 1300), px.top - 50 });
    f.release ({ xOf (f, 1300), px.top - 50 });
    EXPECT_EQ (f.lane (Mod)[0].value, 107);
    EXPECT_EQ (f.lane (Mod)[1].value, 127);

    // Each move was one step.
    EXPECT_TRUE (f.roll.undoEdit());
    EXPECT_EQ (f.lane (Mod), altMoved);
    EXPECT_TRUE (f.roll.undoEdit());
    EXPECT_TRUE (f.roll.undoEdit());
    EXPECT_EQ (f.clip().controls, start);
    EXPECT_FALSE (f.song.canUndo());
}

// Delete (and Backspace) take the selected points away, with the selected
// notes, as one step; the Erase tool takes the point clicked.
TEST (PianoRollController, DeleteAndEraseRemovePoints)
{
    const Controls start { cc (Mod, 240, 40), cc (Mod, 960, 60), bend (960, 300) };
    for (const int code : { (int) juce::KeyPress::deleteKey, (int) juce::KeyPress::backspaceKey })
    {
        ControllerRoll f (Mod, start, { A, B });
        f.roll.setTool (PianoRollTool::Select);
        const LanePixels px (f);
        f.click (f.at (100, 60)); // note A
        f.clickWith ({ xOf (f, 960), px.ccY (60) }, shift);
        ASSERT_EQ (f.roll.selectedGroup().size(), 1u);
        EXPECT_TRUE (f.roll.keyPressed (key (code)));
        EXPECT_EQ (f.clip().notes, Notes { B });
        EXPECT_EQ (f.clip().controls, (Controls { cc (Mod, 240, 40), bend (960, 300) }));
        EXPECT_TRUE (f.roll.undoEdit());
        EXPECT_EQ (f.clip().notes, (Notes { A, B }));
        EXPECT_EQ (f.clip().controls, start);
        EXPECT_FALSE (f.song.canUndo());
    }

    ControllerRoll f (Mod, start);
    f.roll.setTool (PianoRollTool::Erase);
    const LanePixels px (f);
    f.click ({ xOf (f, 600), px.ccY (50) }); // near no point
    EXPECT_FALSE (f.song.canUndo());
    f.click ({ xOf (f, 240) + 2, px.ccY (40) - 2 });
    EXPECT_EQ (f.clip().controls, (Controls { cc (Mod, 960, 60), bend (960, 300) }));
    EXPECT_TRUE (f.roll.undoEdit());
    EXPECT_EQ (f.clip().controls, start);
}

// Esc calls off a lane gesture: the points are as at the press and the
// release makes no step.
TEST (PianoRollController, EscCallsOffALaneGesture)
{
    const Controls start { cc (Mod, 240, 40), cc (Mod, 960, 60) };
    for (const int kind : { 0, 1, 2 })
    {
        SCOPED_TRACE (kind);
        ControllerRoll f (Mod, start);
        const LanePixels px (f);
        if (kind == 2)
            f.roll.setTool (PianoRollTool::Select);
        f.pressWith ({ xOf (f, 960), px.ccY (60) }, kind == 1 ? alt : juce::ModifierKeys());
        f.dragWith ({ xOf (f, 2400), px.ccY (100) }, kind == 1 ? alt : juce::ModifierKeys());
        EXPECT_NE (f.roll.copyOfEditControls(), start);
        EXPECT_TRUE (f.roll.keyPressed (key (juce::KeyPress::escapeKey)));
        EXPECT_EQ (f.roll.copyOfEditControls(), start);
        f.release ({ xOf (f, 2400), px.ccY (100) });
        EXPECT_EQ (f.clip().controls, start);
        EXPECT_FALSE (f.song.canUndo());
    }
}

// Copy and paste, cut and duplicate take the selected points with the
// selected notes and put both down at the same distance from each other, as
// one step; the pasted ones become the selection.
TEST (PianoRollController, CopyAndPasteCarryPointsWithNotes)
{
    const Controls start { cc (Mod, 240, 40), bend (480, -100), cc (Mod, 2400, 90) };
    struct Case
    {
        const char* name;
        std::function<void (ControllerRoll&)> run;
        Notes notes;
        Controls controls;
    };
    const std::vector<Case> cases {
        { "copy and paste",
          [] (ControllerRoll& f)
          {
              EXPECT_TRUE (f.roll.keyPressed (key ('C', command)));
              EXPECT_TRUE (f.roll.keyPressed (key ('V', command)));
          },
          { A, B, { 60, 480, 480, 100 } },
          { cc (Mod, 240, 40), bend (480, -100), cc (Mod, 720, 40), cc (Mod, 2400, 90) } },
        { "duplicate",
          [] (ControllerRoll& f) { EXPECT_TRUE (f.roll.keyPressed (key ('D', command))); },
          { A, B, { 60, 480, 480, 100 } },
          { cc (Mod, 240, 40), bend (480, -100), cc (Mod, 720, 40), cc (Mod, 2400, 90) } },
        { "cut and paste",
          [] (ControllerRoll& f)
          {
              EXPECT_TRUE (f.roll.keyPressed (key ('X', command)));
              EXPECT_EQ (f.clip().notes, Notes { B });
              EXPECT_EQ (f.clip().controls, (Controls { bend (480, -100), cc (Mod, 2400, 90) }));
              f.roll.getPlayheadQ = [] { return 2.0; };
              EXPECT_TRUE (f.roll.keyPressed (key ('V', command)));
          },
          { B, { 60, 1920, 480, 100 } },
          { bend (480, -100), cc (Mod, 2160, 40), cc (Mod, 2400, 90) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ControllerRoll f (Mod, start, { A, B });
        f.roll.setTool (PianoRollTool::Select);
        const LanePixels px (f);
        f.click (f.at (100, 60));
        f.clickWith ({ xOf (f, 240), px.ccY (40) }, shift);
        c.run (f);
        EXPECT_EQ (f.clip().notes, c.notes);
        EXPECT_EQ (f.clip().controls, c.controls);
        if (std::string (c.name) != "cut and paste")
        {
            EXPECT_EQ (f.roll.selectedControls(), Controls { cc (Mod, 720, 40) });
            EXPECT_TRUE (f.roll.undoEdit());
            EXPECT_EQ (f.clip().controls, start);
            EXPECT_EQ (f.clip().notes, (Notes { A, B }));
            EXPECT_FALSE (f.song.canUndo());
        }
    }
}

// Quantize moves the selected notes only: controller points, selected or
// not, keep their ticks.
TEST (PianoRollController, QuantizeLeavesPointsAlone)
{
    const Controls start { cc (Mod, 250, 40), bend (1010, 100) };
    ControllerRoll f (Mod, start, { { 60, 130, 480, 100 }, { 62, 1070, 240, 100 } });
    f.roll.setTool (PianoRollTool::Select);
    const LanePixels px (f);
    f.roll.selectAllNotes();
    f.clickWith ({ xOf (f, 250), px.ccY (40) }, shift);
    ASSERT_EQ (f.roll.selectedControls().size(), 1u);
    EXPECT_TRUE (f.roll.quantizeSelection());
    ASSERT_EQ (f.clip().notes.size(), 2u);
    EXPECT_EQ (f.clip().notes[0].startTick, 240);
    EXPECT_EQ (f.clip().notes[1].startTick, 960);
    EXPECT_EQ (f.clip().controls, start);
}

// The menu offers every lane, ticks the one shown and marks the lanes that
// hold events in this clip (the submenus too); picking one shows it.
TEST (PianoRollController, MenuMarksLanesHoldingEvents)
{
    ControllerRoll f (Mod, { cc (7, 0, 100), bend (480, 10), cc (74, 960, 3) });
    f.roll.showLane (PianoRollComponent::VelocityLane);
    struct Entry
    {
        juce::String text;
        bool ticked = false;
    };
    std::map<int, Entry> entries;
    std::map<juce::String, bool> submenuMarked;
    const auto mark = juce::String::fromUTF8 ("\xe2\x97\x8f");
    const auto menu = f.roll.laneMenu(); // the iterator reads it in place
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu != nullptr)
            submenuMarked[item.text.upToFirstOccurrenceOf (" " + mark, false, false)] = item.text.endsWith (mark);
        else if (item.itemID != 0 && !entries.contains (item.itemID))
            entries[item.itemID] = { item.text, item.isTicked };
    }
    const auto entry = [&] (int lane) { return entries.at (PianoRollComponent::menuIdOfLane (lane)); };

    EXPECT_EQ (entries.size(), 1u + 120u + 2u); // velocity, every CC, bend, pressure
    EXPECT_TRUE (entry (74).text.endsWith (mark)) << entry (74).text;
    for (const int lane : { PianoRollComponent::VelocityLane, Mod, 64, ControlEvent::PressureLane, 0, 119, 7, Bend })
    {
        EXPECT_EQ (entry (lane).text.endsWith (mark), lane == 7 || lane == Bend) << entry (lane).text;
        EXPECT_EQ (entry (lane).ticked, lane == PianoRollComponent::VelocityLane) << lane;
    }
    for (const auto* name : { "Mod Wheel", "Breath", "Volume", "Pan", "Expression", "Sustain", "Pitch Bend", "Channel Pressure" })
        EXPECT_TRUE (std::any_of (entries.begin(), entries.end(), [&] (const auto& e) { return e.second.text.startsWith (name); })) << name;
    EXPECT_TRUE (entry (74).text.contains ("Brightness"));
    EXPECT_TRUE (submenuMarked.at ("Other CC 0-29"));
    EXPECT_TRUE (submenuMarked.at ("Other CC 60-89"));
    EXPECT_FALSE (submenuMarked.at ("Other CC 30-59"));
    EXPECT_FALSE (submenuMarked.at ("Other CC 90-119"));

    // A lane drawn in gets its mark; the shown lane is ticked.
    f.roll.showLane (Mod);
    EXPECT_TRUE (f.roll.isVelocityLaneShown());
    f.click ({ xOf (f, 0), LanePixels (f).ccY (50) });
    bool modMarked = false, modTicked = false;
    const auto menuAfter = f.roll.laneMenu();
    for (juce::PopupMenu::MenuItemIterator it (menuAfter, true); it.next();)
        if (it.getItem().itemID == PianoRollComponent::menuIdOfLane (Mod))
        {
            modMarked = it.getItem().text.endsWith (mark);
            modTicked = it.getItem().isTicked;
        }
    EXPECT_TRUE (modMarked);
    EXPECT_TRUE (modTicked);
}

// The velocity lane is as it was while a controller has points: a drag on a
// bar sets the note's velocity and leaves the points be.
TEST (PianoRollController, VelocityLaneStillSetsVelocities)
{
    const Controls start { cc (Mod, 0, 40) };
    ControllerRoll f (PianoRollComponent::VelocityLane, start, { A, B });
    const LanePixels px (f);
    const int x = (int) f.roll.geometry().xOfTick (960) + 1;
    f.press ({ x, px.ccY (90) });
    ASSERT_TRUE (f.runs<VelocityDragGesture>());
    f.drag ({ x, px.ccY (30) });
    f.release ({ x, px.ccY (30) });
    EXPECT_NEAR (f.clip().notes[1].velocity, 30, 1); // the lane's pixel for 30, read back
    EXPECT_EQ (f.clip().notes[0].velocity, A.velocity);
    EXPECT_EQ (f.clip().controls, start);
}

// The value under the pointer shows beside it over a controller lane, and
// the value being set while a drag draws or moves; none over the notes or the
// velocity lane.
TEST (PianoRollController, ValueShowsOnHoverAndWhileDragging)
{
    ControllerRoll f (Bend, { bend (960, 4000) });
    const LanePixels px (f);
    const auto hover = [&f] (juce::Point<int> p)
    {
        f.roll.mouseMove (f.event (p));
        return f.roll.view();
    };
    auto v = hover ({ xOf (f, 200), px.centre() - 20 });
    EXPECT_TRUE (v.showsReadout);
    EXPECT_NEAR (v.readoutValue, 20 * 8192 / 41, 8192 / 41);
    EXPECT_EQ (hover ({ xOf (f, 200), px.bottom }).readoutValue, -8192);
    EXPECT_FALSE (hover (f.at (200, 60)).showsReadout);

    f.roll.setTool (PianoRollTool::Select);
    f.press ({ xOf (f, 960), px.bendY (4000) });
    f.drag ({ xOf (f, 960), px.bendY (-2000) });
    v = f.roll.view();
    EXPECT_TRUE (v.showsReadout);
    EXPECT_NEAR (v.readoutValue, -2000, 8192 / 41);
    EXPECT_EQ (v.readoutValue, f.roll.copyOfEditControls().front().value);
    f.release ({ xOf (f, 960), px.bendY (-2000) });

    f.roll.showLane (PianoRollComponent::VelocityLane);
    EXPECT_FALSE (hover ({ xOf (f, 200), px.centre() - 20 }).showsReadout);
}

// The lane's picture: a step line holding each value to the next point, the
// area from the centre (pitch bend) or from the bottom filled, a dot on each
// point, the selected one in the selection's colour.
TEST (PianoRollController, LanePaintsStepsFromTheCentreOrTheBottom)
{
    for (const int laneKind : { Bend, Mod })
    {
        SCOPED_TRACE (laneKind);
        const bool bipolar = laneKind == Bend;
        const int high = bipolar ? 6000 : 110, low = bipolar ? -6000 : 20;
        ControllerRoll f (laneKind, { ControlEvent::forLane (laneKind, 960, high), ControlEvent::forLane (laneKind, 1920, low) });
        f.roll.setTool (PianoRollTool::Select);
        const LanePixels px (f);
        const auto yOf = [&] (int v) { return bipolar ? px.bendY (v) : px.ccY (v); };
        f.click ({ xOf (f, 1920), yOf (low) });
        juce::Image image (juce::Image::ARGB, f.roll.getWidth(), f.roll.getHeight(), true);
        {
            juce::Graphics g (image);
            f.roll.paint (g);
        }
        const auto at = [&] (int tick, int y) { return image.getPixelAt (xOf (f, tick), y); };
        const auto background = at (480, yOf (high)); // before the first point: nothing drawn
        const auto lineColour = at (1400, yOf (high));
        EXPECT_NE (lineColour, background);
        // Held from 960 to 1920 at `high`; the area under it (over the base) filled.
        const int base = bipolar ? px.centre() : px.bottom - 1;
        const auto filled = at (1400, (yOf (high) + base) / 2);
        EXPECT_NE (filled, background);
        EXPECT_NE (filled, lineColour);
        EXPECT_EQ (at (1400, yOf (high) - 4), background); // nothing above the value
        // After 1920, `low`: for pitch bend under the centre, filled up to it.
        EXPECT_EQ (at (2800, yOf (low)), lineColour);
        EXPECT_EQ (at (2800, (yOf (low) + base) / 2), filled);
        EXPECT_EQ (at (2800, yOf (high)), background);
        // The selected point's dot.
        EXPECT_EQ (at (1920, yOf (low)), juce::Colour (0xffffff00));
    }
}

// The tool strip's controls, the lane menu among them, never overlap and stay
// inside the piano roll at any width from the editor's smallest up.
TEST (PianoRollController, LaneMenuSitsBesideVelInTheHeaderAtEveryWidth)
{
    for (int width = ArrangementGeometry::MinEditorWidth; width <= 2000; width += 7)
    {
        RollFixture f;
        f.roll.setSize (width, ArrangementGeometry::MinEditorHeight);
        auto& vel = probe (f.roll).velocityButton;
        const auto strip = PianoRollGeometry::toolStripFor (width);
        const auto laneMenu = strip.bounds[PianoRollGeometry::laneMenuTool];
        EXPECT_EQ (laneMenu.getY(), vel.getY()) << width; // on Vel's row, right of it
        EXPECT_GT (laneMenu.getX(), vel.getRight()) << width;
        for (size_t a = 0; a < strip.bounds.size(); ++a)
        {
            EXPECT_TRUE (f.roll.getLocalBounds().contains (strip.bounds[a])) << width << " " << a;
            EXPECT_LT (strip.bounds[a].getBottom(), strip.headerHeight()) << width << " " << a;
            for (size_t b = a + 1; b < strip.bounds.size(); ++b)
                EXPECT_FALSE (strip.bounds[a].intersects (strip.bounds[b])) << width << " " << a << " " << b;
        }
    }
}

// The piano roll with a pitch bend and a controller lane at the editor's
// smallest size and a large one, kept as pictures to look at
// (BREVORA_SCREENSHOT_DIR). The lane lies under the grid, inside the roll.
TEST (PianoRollController, ScreenshotsOfTheLanes)
{
    const auto dir = juce::SystemStats::getEnvironmentVariable ("BREVORA_SCREENSHOT_DIR", {});
    Controls controls;
    for (int t = 0; t < 8 * 960; t += 120)
    {
        controls.push_back (bend (t, (int) (7000.0 * std::sin (t / 700.0))));
        controls.push_back (cc (Mod, t, 64 + (int) (50.0 * std::sin (t / 1100.0))));
    }
    Notes notes;
    for (int i = 0; i < 16; ++i)
        notes.push_back ({ 60 + (i * 5) % 12, i * 480, 400, 40 + i * 5 });
    for (const auto size :
         { juce::Point<int> (ArrangementGeometry::MinEditorWidth, ArrangementGeometry::MinEditorHeight), juce::Point<int> (1600, 1000) })
        for (const int laneKind : { Bend, Mod })
        {
            ControllerRoll f (laneKind, controls, notes, 8);
            f.roll.setSize (size.x, size.y);
            f.roll.setTool (PianoRollTool::Select);
            const auto lane = probe (f.roll).velocityLane;
            EXPECT_TRUE (f.roll.getLocalBounds().contains (lane));
            EXPECT_GE (lane.getY(), probe (f.roll).gridArea.getBottom());
            EXPECT_GT (probe (f.roll).gridArea.getHeight(), 100);
            // A band over a few points, so that the selected colour shows.
            // From the lane's top edge between two points: no point is near enough to be hit.
            f.press ({ xOf (f, 1020), lane.getY() });
            f.drag ({ xOf (f, 1500), lane.getBottom() - 2 });
            f.release ({ xOf (f, 1500), lane.getBottom() - 2 });
            EXPECT_FALSE (f.roll.selectedControls().empty());
            if (dir.isEmpty())
                continue;
            const auto image = f.roll.createComponentSnapshot (f.roll.getLocalBounds());
            juce::File (dir).createDirectory();
            const auto file = juce::File (dir).getChildFile ("pianoroll-" + juce::String (laneKind == Bend ? "bend" : "cc1") + "-" +
                                                             juce::String (size.x) + "x" + juce::String (size.y) + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            ASSERT_TRUE (out.openedOk());
            EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
        }
}
