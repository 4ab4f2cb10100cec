#include "PianoRollFixture.h"

#include <gtest/gtest.h>

#include <functional>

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

// The y of a velocity in the lane, and the x of the bar of a note starting at tick.
int laneY (RollFixture& f, int velocity)
{
    const auto lane = probe (f.roll).velocityLane;
    const int top = lane.getY() + 4, bottom = lane.getBottom() - 4;
    return bottom - (int) std::lround ((bottom - top) * velocity / 127.0);
}
int barX (RollFixture& f, int tick) { return (int) f.roll.geometry().xOfTick (tick) + 1; }

// Each kind of gesture, pressed and dragged far enough to have changed
// something, but not released.
struct GestureCase
{
    const char* name;
    std::function<void (RollFixture&)> pressAndDrag;
    std::function<juce::Point<int> (RollFixture&)> releaseAt;
    std::function<bool (RollFixture&)> runs;
    bool changesNotes;
    int selectedPitchAfterEsc; // -1: nothing selected
};

const std::vector<GestureCase>& gestureCases()
{
    static const std::vector<GestureCase> cases {
        { "draw",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Draw);
              f.press (f.at (1920, 70));
              f.drag (f.at (2880, 70));
          },
          [] (RollFixture& f) { return f.at (2880, 70); },
          [] (RollFixture& f) { return f.runs<DrawNoteGesture>(); },
          false, // the note being drawn is not one of the notes yet
          -1 },
        { "move",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Select);
              f.press (f.at (1100, 64));
              f.drag (f.at (2100, 67));
          },
          [] (RollFixture& f) { return f.at (2100, 67); },
          [] (RollFixture& f) { return f.runs<MoveNotesGesture>(); },
          true,
          64 },
        { "resize",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Resize);
              f.press ({ f.xAtTick (1440) - 1, f.yMidRow (64) });
              f.drag (f.at (3000, 64));
          },
          [] (RollFixture& f) { return f.at (3000, 64); },
          [] (RollFixture& f) { return f.runs<ResizeNotesGesture>(); },
          true,
          64 },
        { "band",
          [] (RollFixture& f)
          {
              f.roll.setTool (PianoRollTool::Select);
              f.press (f.at (2400, 80));
              f.drag (f.at (100, 58));
          },
          [] (RollFixture& f) { return f.at (100, 58); },
          [] (RollFixture& f) { return f.runs<BandSelectGesture>() && !f.roll.selectedGroup().empty(); },
          false,
          -1 },
        { "velocity bar",
          [] (RollFixture& f)
          {
              f.roll.showVelocityLane (true);
              f.press ({ barX (f, 960), laneY (f, 90) });
              f.drag ({ barX (f, 960), laneY (f, 30) });
          },
          [] (RollFixture& f) { return juce::Point<int> (barX (f, 960), laneY (f, 30)); },
          [] (RollFixture& f) { return f.runs<VelocityDragGesture>(); },
          true,
          -1 },
        { "velocity ramp",
          [] (RollFixture& f)
          {
              f.roll.showVelocityLane (true);
              f.roll.mouseDown (f.event ({ barX (f, 0), laneY (f, 20) }, juce::ModifierKeys::altModifier));
              f.roll.mouseDrag (f.event ({ barX (f, 1920), laneY (f, 120) }, juce::ModifierKeys::altModifier));
          },
          [] (RollFixture& f) { return juce::Point<int> (barX (f, 1920), laneY (f, 120)); },
          [] (RollFixture& f) { return f.runs<VelocityRampGesture>(); },
          true,
          -1 },
    };
    return cases;
}
} // namespace

// Esc calls off the gesture running: the notes are as they were at the press,
// the release that follows commits nothing, and the same gesture done again
// still makes its one step.
TEST (PianoRollGesture, EscCallsOffEachGestureWithoutAStep)
{
    for (const auto& c : gestureCases())
    {
        SCOPED_TRACE (c.name);
        RollFixture f (0, 4, { A, B });
        c.pressAndDrag (f);
        ASSERT_TRUE (c.runs (f));
        EXPECT_EQ (f.roll.copyOfEditNotes() != (Notes { A, B }), c.changesNotes);

        EXPECT_TRUE (f.roll.keyPressed (key (juce::KeyPress::escapeKey)));
        EXPECT_EQ (f.roll.currentGesture(), nullptr);
        EXPECT_EQ (f.pendingNote(), nullptr);
        EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B }));
        // Only the gesture went: a selection it started with stays.
        const auto* selected = probe (f.roll).selectedNote;
        EXPECT_EQ (selected != nullptr ? selected->pitch : -1, c.selectedPitchAfterEsc);
        EXPECT_EQ (f.roll.selectedGroup().size(), c.selectedPitchAfterEsc == -1 ? 0u : 1u);

        // The rest of the drag and its release reach nothing.
        f.drag (f.at (3600, 90));
        f.release (c.releaseAt (f));
        EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B }));
        EXPECT_EQ (f.clip().notes, (Notes { A, B }));
        EXPECT_FALSE (f.song.canUndo());

        // Done again to its release, the gesture edits as before.
        c.pressAndDrag (f);
        ASSERT_TRUE (c.runs (f));
        f.release (c.releaseAt (f));
        EXPECT_EQ (f.roll.currentGesture(), nullptr);
        const bool edited = f.clip().notes != (Notes { A, B });
        EXPECT_EQ (f.song.canUndo(), edited);
        EXPECT_EQ (edited, std::string (c.name) != "band"); // a band only selects
    }
}

// While a note is drawn, moved or resized, the keys that edit notes wait;
// a band or a velocity drag leaves them working.
TEST (PianoRollGesture, EditKeysWaitForDrawMoveAndResizeOnly)
{
    for (const auto& c : gestureCases())
    {
        SCOPED_TRACE (c.name);
        RollFixture f (0, 4, { A, B });
        c.pressAndDrag (f);
        ASSERT_TRUE (c.runs (f));
        const auto before = f.roll.copyOfEditNotes();
        const bool waits = f.runs<DrawNoteGesture>() || f.runs<MoveNotesGesture>() || f.runs<ResizeNotesGesture>();

        EXPECT_NE (f.roll.keyPressed (key ('a', juce::ModifierKeys::commandModifier)), waits);
        EXPECT_TRUE (f.roll.keyPressed (key (juce::KeyPress::deleteKey)));
        EXPECT_EQ (f.roll.copyOfEditNotes().empty(), !waits); // Ctrl+A took every note, Delete erased them
        if (waits)
        {
            EXPECT_EQ (f.roll.copyOfEditNotes(), before);
        }
        // A gesture whose notes were erased under it stops there.
        EXPECT_EQ (f.roll.currentGesture() != nullptr, waits || f.runs<BandSelectGesture>());
        f.release (c.releaseAt (f));
        EXPECT_EQ (f.roll.currentGesture(), nullptr);
    }
}

// Erasing the note being resized ends the resize: the release commits nothing.
TEST (PianoRollGesture, ErasingTheResizedNoteEndsTheResize)
{
    RollFixture f (0, 4, { A, B });
    f.roll.setTool (PianoRollTool::Resize);
    f.press ({ f.xAtTick (1440) - 1, f.yMidRow (64) });
    ASSERT_TRUE (f.runs<ResizeNotesGesture>());
    f.roll.eraseNote (probe (f.roll).editNotes[1].get());
    EXPECT_EQ (f.roll.currentGesture(), nullptr);
    f.drag (f.at (3000, 64));
    f.release (f.at (3000, 64));
    EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A }));
    EXPECT_EQ (f.clip().notes, (Notes { A, B }));
    EXPECT_FALSE (f.song.canUndo());
}

// A drag reaches a move, a resize or a band only while their tool is chosen.
TEST (PianoRollGesture, DragsFollowTheToolTheGestureBeganWith)
{
    struct Case
    {
        const char* name;
        PianoRollTool tool;
        juce::Point<int> (*press) (RollFixture&);
    };
    const Case cases[] = {
        { "move", PianoRollTool::Select, [] (RollFixture& f) { return f.at (1100, 64); } },
        { "resize", PianoRollTool::Resize, [] (RollFixture& f) { return juce::Point<int> (f.xAtTick (1440) - 1, f.yMidRow (64)); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        RollFixture f (0, 4, { A, B });
        f.roll.setTool (c.tool);
        f.press (c.press (f));
        ASSERT_NE (f.roll.currentGesture(), nullptr);
        f.roll.setTool (PianoRollTool::Draw);
        f.drag (f.at (3000, 70));
        EXPECT_EQ (f.roll.copyOfEditNotes(), (Notes { A, B }));
        f.roll.setTool (c.tool);
        f.drag (f.at (3000, 70));
        EXPECT_NE (f.roll.copyOfEditNotes(), (Notes { A, B }));
        f.release (f.at (3000, 70));
        EXPECT_TRUE (f.song.canUndo());
    }
}
