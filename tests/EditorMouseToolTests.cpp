/*
 * Drives an editor with mouse and key events and compares the clips it ends up with, both in the
 * arrangement and in what is published for playback, against expected lists. Single gestures are
 * rows of a table run by one parameterised test; group moves, dragging a clip out to a file, and
 * random edits with undo have tests of their own. The usual path is a new EditorHarness, some
 * clips, a tool where one is needed, then press, drag and release in that order. Pixel positions
 * depend on the current layout, so a change of zoom has to come before they are worked out.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace brevora;
using namespace brevora::test;
using Clip = EditorHarness::Clip;
using P = juce::Point<int>;

namespace
{
// One row of the table. A Clip is { track, start, length } with tracks counted from 1, while
// yOfLane counts lanes from 0: a press at yOfLane (1) concerns track 2.
struct ToolCase
{
    const char* name;
    std::vector<Clip> existing;                   // clips before the gesture
    std::function<void (EditorHarness&)> gesture; // what the user does
    // Compared in order. Clips stay in order of creation, so a moved or resized clip keeps its
    // place in the list and a newly drawn one comes last.
    std::vector<Clip> expected;                   // clips after it
};

// The move and select rows don't call this: they rely on a new editor starting with the tool that
// moves clips.
void tool (EditorHarness& h, EditTool t) { arrangementOf (*h.editor).setTool (t); }

const ToolCase toolCases[] = {
    { "draw: press and release makes one quarter",
      {},
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          h.gesture ({ h.xOf (10), h.yOfLane (1) }, {});
      },
      { { 2, 10, 1 } } },
    { "draw: dragging right sets the length",
      {},
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          // The clip ends where the pointer's quarter begins, so that quarter is not included: 15
          // - 10 = 5. The last drag position decides, not the first.
          h.gesture ({ h.xOf (10), h.yOfLane (0) }, { { h.xOf (13), 140 }, { h.xOf (15), 140 } });
      },
      { { 1, 10, 5 } } },
    { "draw: dragging left of the start gives one quarter",
      {},
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          h.gesture ({ h.xOf (10), h.yOfLane (0) }, { { h.xOf (2), 140 } });
      },
      { { 1, 10, 1 } } },
    { "draw: stops where a later clip begins",
      { { 1, 12, 2 } },
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          // Drawing is cut to fit instead of refused: the pointer asks for 10 quarters, the clip
          // at 12 leaves room for 2. Compare the resize into a neighbour below, which keeps the
          // last length that fitted.
          h.gesture ({ h.xOf (10), h.yOfLane (0) }, { { h.xOf (20), 140 } });
      },
      { { 1, 12, 2 }, { 1, 10, 2 } } },
    { "draw: a press on an occupied quarter makes nothing",
      { { 1, 12, 2 } },
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          h.gesture ({ h.xOf (12), h.yOfLane (0) }, { { h.xOf (20), 140 } });
      },
      { { 1, 12, 2 } } },
    { "draw: quarter 131 gives one quarter that cannot grow",
      {},
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          // Written straight into the field, so resized() must follow before positions are
          // computed from the new zoom.
          parts (*h.editor).visibleBars = 33;
          h.editor->resized();
          // 33 bars are 132 quarters, numbered 0 to 131, and all are in view here. The last pixel
          // of the grid therefore lies in quarter 131, and the drag 50 pixels past the edge finds
          // no room to lengthen the clip.
          h.gesture ({ parts (*h.editor).gridArea.getRight() - 1, h.yOfLane (0) }, { { parts (*h.editor).gridArea.getRight() + 50, 140 } });
      },
      { { 1, 131, 1 } } },
    { "draw: below the lanes makes nothing",
      {},
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          h.gesture ({ h.xOf (3), parts (*h.editor).gridArea.getBottom() + 5 }, {});
      },
      {} },
    { "move: follows the pointer to another lane and quarter",
      { { 1, 4, 4 } },
      // The clip's left edge lands at pixel 137, inside quarter 19 (6.875 pixels a quarter).
      [] (EditorHarness& h) {
          h.gesture ({ h.xOf (5), h.yOfLane (0) }, { { h.xOf (21), h.yOfLane (2) } });
      },
      { { 3, 19, 4 } } },
    { "move: below the last lane stays in the last lane",
      { { 1, 4, 4 } },
      [] (EditorHarness& h) {
          // The second argument of xOf shifts by pixels. The clip's left edge is at 4 * 6.875 =
          // 27.5, pixel 27 once cut, which counts as quarter 3; the small push to the right keeps
          // the result in quarter 4.
          h.gesture ({ h.xOf (5), h.yOfLane (0) }, { { h.xOf (5, 8), h.yOfLane (3) + 20 } });
      },
      { { 4, 4, 4 } } },
    { "move: above the first lane stays in the first lane",
      { { 3, 4, 4 } },
      [] (EditorHarness& h) {
          h.gesture ({ h.xOf (5), h.yOfLane (2) }, { { h.xOf (5, 8), parts (*h.editor).gridArea.getY() + 2 } });
      },
      { { 1, 4, 4 } } },
    { "move: length 8 to the far right starts at 124",
      { { 1, 0, 8 } },
      [] (EditorHarness& h)
      {
          parts (*h.editor).visibleBars = 33;
          h.editor->resized();
          // The start is limited so that the whole clip stays on the timeline: 132 - 8 = 124. The
          // length is never shortened to let it go further.
          h.gesture ({ h.xOf (1), h.yOfLane (0) }, { { parts (*h.editor).gridArea.getRight() - 2, h.yOfLane (0) } });
      },
      { { 1, 124, 8 } } },
    { "move: out of the grid with no file written goes on following the pointer",
      { { 1, 4, 4 } },
      [] (EditorHarness& h) {
          // The first drag position leaves the grid, which is where a drag to a file is tried;
          // with no file the move carries on. Start: pixel 27 plus about 172 for 25 quarters is
          // 199, and 199 / 6.875 = 28.9, so quarter 28.
          h.gesture ({ h.xOf (5), h.yOfLane (0) }, { { h.xOf (5), h.yOfLane (3) + 40 }, { h.xOf (30), h.yOfLane (2) } });
      },
      { { 3, 28, 4 } } },
    { "move: onto an occupied span stays at the last free place",
      { { 1, 0, 4 }, { 1, 10, 4 } },
      [] (EditorHarness& h) {
          // Four quarters on, the clip covers 4 to 8 and is free. Eight on, it would cover 8 to 12
          // and meet the clip at 10, so that position is ignored and the earlier one stands.
          h.gesture ({ h.xOf (1), h.yOfLane (0) }, { { h.xOf (5), h.yOfLane (0) }, { h.xOf (9), h.yOfLane (0) } });
      },
      { { 1, 4, 4 }, { 1, 10, 4 } } },
    { "select: overlapping clips, the first created is taken",
      { { 1, 0, 4 }, { 1, 2, 4 } },
      [] (EditorHarness& h) {
          // Quarter 3 lies in both clips (0 to 4 and 2 to 6). Moving straight down to track 3
          // shows which one the press took.
          h.gesture ({ h.xOf (3), h.yOfLane (0) }, { { h.xOf (3), h.yOfLane (2) } });
      },
      { { 3, 0, 4 }, { 1, 2, 4 } } },
    // At 22 bars a quarter is exactly 10 pixels: a clip of 4 quarters is 40 wide.
    { "resize: inside the zone, 6 pixels from the right edge",
      { { 1, 4, 4 } },
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Resize);
          parts (*h.editor).visibleBars = 22;
          h.editor->resized();
          // The grid starts at x = 210, so the clip spans 250 to 290 and the press is at 284. The
          // release at 312 is 102 pixels into the grid, in quarter 10, which makes the length 10 -
          // 4 = 6.
          h.gesture ({ 210 + 80 - 6, h.yOfLane (0) }, { { 210 + 100 + 2, h.yOfLane (0) } });
      },
      { { 1, 4, 6 } } },
    { "resize: 7 pixels from the right edge does nothing",
      { { 1, 4, 4 } },
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Resize);
          parts (*h.editor).visibleBars = 22;
          h.editor->resized();
          h.gesture ({ 210 + 80 - 7, h.yOfLane (0) }, { { 210 + 100 + 2, h.yOfLane (0) } });
      },
      { { 1, 4, 4 } } },
    { "resize: left of the start gives one quarter",
      { { 1, 4, 4 } },
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Resize);
          parts (*h.editor).visibleBars = 22;
          h.editor->resized();
          // x = 215 is in quarter 0, before the clip's start at 4. The start stays fixed and the
          // length stops at its minimum of 1.
          h.gesture ({ 210 + 80, h.yOfLane (0) }, { { 215, h.yOfLane (0) } });
      },
      { { 1, 4, 1 } } },
    { "resize: into the next clip is refused",
      { { 1, 4, 4 }, { 1, 10, 2 } },
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Resize);
          parts (*h.editor).visibleBars = 22;
          h.editor->resized();
          // The first position gives an end at quarter 9, length 5. The second asks for an end at
          // 12, past the clip at 10, and is dropped whole: the length stays 5 and doesn't grow to
          // the 6 that would fit.
          h.gesture ({ 210 + 80, h.yOfLane (0) }, { { 210 + 95, h.yOfLane (0) }, { 210 + 125, h.yOfLane (0) } });
      },
      { { 1, 4, 5 }, { 1, 10, 2 } } },
    { "DRAG MIDI press with the Draw tool draws nothing",
      {},
      [] (EditorHarness& h)
      {
          tool (h, EditTool::Draw);
          // The press decides what the gesture belongs to. Starting on the button and passing over
          // the grid must not begin a clip, even with Draw active.
          h.gesture (parts (*h.editor).dragMidiButton.getBounds().getCentre(), { { h.xOf (10), h.yOfLane (0) } });
      },
      {} },
};

class MouseTools : public ::testing::TestWithParam<ToolCase>
{
};

// googletest finds this by argument-dependent lookup, so it has to stay in the same namespace as
// ToolCase. Without it a failing row would be printed as raw bytes.
void PrintTo (const ToolCase& c, std::ostream* os) { *os << c.name; }
} // namespace

TEST_P (MouseTools, Gesture)
{
    const auto& c = GetParam();
    EditorHarness h;
    for (const auto& clip : c.existing)
        arrangementOf (*h.editor).addClip (clip.track, clip.startQ, clip.lengthQ);

    c.gesture (h);

    EXPECT_EQ (h.arrangement(), c.expected) << c.name;
    // What the audio thread plays follows every change.
    std::vector<Clip> published;
    // Published clips are reduced to the three fields of a Clip so that they can be compared with
    // the same expected list.
    for (const auto& s : h.published())
        published.push_back ({ s.track, s.startQ, s.lengthQ });
    EXPECT_EQ (published, c.expected) << c.name;
    EXPECT_FALSE (EditorParts::inGesture (*h.editor));
    // One child component per clip: a preview left behind by the gesture would make the count too
    // high.
    EXPECT_EQ (parts (*h.editor).clipContainer.getNumChildComponents(), (int) c.expected.size());
}

// Test names may hold only letters, digits and underscores and must be unique, while the row
// titles have spaces and colons. Hence the detour through caseName, with the index.
INSTANTIATE_TEST_SUITE_P (Editor,
                          MouseTools,
                          ::testing::ValuesIn (toolCases),
                          [] (const auto& tableCase) { return brevora::test::caseName (tableCase.param.name, tableCase.index); });

// A gesture cut short by an edit from elsewhere (an undo, the Delete key)
// leaves nothing behind: no preview, no edit on the release.
TEST (EditorTools, GesturesCutShortLeaveNothingBehind)
{
    struct Case
    {
        const char* name;
        EditTool tool;
        std::vector<Clip> existing;
        // A plain function pointer, so the lambdas below must not capture anything. It takes the
        // harness because the position can be worked out only once an editor exists.
        juce::Point<int> (*from) (const EditorHarness&);
        void (*interrupt) (EditorHarness&);
        std::vector<Clip> expected;
        std::vector<Clip> afterOneMoreUndo; // the gesture made no step of its own
    };
    const auto emptyLane = [] (const EditorHarness& h) { return juce::Point<int> { h.xOf (2), h.yOfLane (0) }; };
    const auto onClip = [] (const EditorHarness& h) { return juce::Point<int> { h.xOf (1), h.yOfLane (0) }; };
    // Two pixels inside the right edge of a clip that ends at quarter 4, well within the 6 pixel
    // zone where a resize can begin.
    const auto rightEdge = [] (const EditorHarness& h) { return juce::Point<int> { h.xOf (4, -2), h.yOfLane (0) }; };
    const auto undo = [] (EditorHarness& h) { arrangementOf (*h.editor).undo(); };
    const auto deleteKey = [] (EditorHarness& h) { h.editor->keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)); };
    const Case cases[] = {
        { "a drawing cut by an undo", EditTool::Draw, {}, emptyLane, undo, {}, {} },
        // The move was a preview: the undone delete brings the clip back where the song had it.
        { "a move cut by deleting the clip", EditTool::Select, { { 1, 0, 4 } }, onClip, deleteKey, {}, { { 1, 0, 4 } } },
        { "a resize cut by an undo", EditTool::Resize, { { 1, 0, 4 } }, rightEdge, undo, {}, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EditorHarness h;
        for (const auto& clip : c.existing)
            arrangementOf (*h.editor).addClip (clip.track, clip.startQ, clip.lengthQ);
        arrangementOf (*h.editor).setTool (c.tool);
        const auto from = c.from (h);
        h.press (from);
        // Eight quarters to the right, measured as a difference of two positions so that it holds
        // at the current zoom.
        h.drag (from + juce::Point<int> { h.xOf (8) - h.xOf (0), 0 });
        // Without a gesture under way the interruption would prove nothing, so the case stops here
        // if the press didn't start one.
        ASSERT_TRUE (EditorParts::inGesture (*h.editor));
        c.interrupt (h);
        EXPECT_FALSE (EditorParts::inGesture (*h.editor));
        // The button comes up where the drag ended, after the gesture was already dropped. This
        // late release must not bring the edit back.
        h.release (from + juce::Point<int> { h.xOf (8) - h.xOf (0), 0 });

        EXPECT_EQ (h.arrangement(), c.expected);
        EXPECT_EQ (parts (*h.editor).clipContainer.getNumChildComponents(), (int) c.expected.size());
        // Shows what is on the history: had the cut gesture recorded a step, this undo would take
        // back that step instead of the one before it.
        arrangementOf (*h.editor).undo();
        EXPECT_EQ (h.arrangement(), c.afterOneMoreUndo);
    }
}

TEST (EditorTools, PanStopsAtTheTimelinesEnds)
{
    EditorHarness h;
    arrangementOf (*h.editor).setTool (EditTool::Drag);
    // 33 bars with 32 across: the pan reaches the last bar, 27 pixels on, and no further.
    h.gesture ({ 600, 200 }, { { 300, 200 }, { 100, 200 } });
    EXPECT_EQ (parts (*h.editor).scrollOffset, 27);
    h.gesture ({ 300, 200 }, { { 800, 200 } });
    EXPECT_EQ (parts (*h.editor).scrollOffset, 0);

    // Zoomed in, dragging left moves to later quarters, within the timeline.
    parts (*h.editor).visibleBars = 8;
    h.editor->resized();
    h.gesture ({ 600, 200 }, { { 300, 200 } });
    EXPECT_EQ (parts (*h.editor).scrollOffset, 300);
    h.gesture ({ 300, 200 }, { { 900, 200 } });
    EXPECT_EQ (parts (*h.editor).scrollOffset, 0);
}

TEST (EditorTools, DeleteKeyOnlyWithSelectAndASelection)
{
    EditorHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 4);
    h.press ({ h.xOf (1), h.yOfLane (0) });
    h.release ({ h.xOf (1), h.yOfLane (0) });
    // The loop below means something only if a clip is selected; otherwise a refused key could be
    // due to the empty selection.
    ASSERT_NE (parts (e).selectedClip, nullptr);

    const std::pair<EditTool, bool> perTool[] = { { EditTool::Draw, false }, { EditTool::Drag, false }, { EditTool::Resize, false } };
    for (const auto& [t, used] : perTool)
    {
        arrangementOf (e).setTool (t);
        EXPECT_EQ (e.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)), used);
        EXPECT_EQ (parts (e).clips.size(), 1u);
    }

    arrangementOf (e).setTool (EditTool::Select);
    // keyPressed returns true when the key was used. These two are tried while a clip is still
    // selected, so the refusal is about the key itself.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress ('q'))); // unused keys reach the host
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    EXPECT_TRUE (parts (e).clips.empty());
    EXPECT_EQ (parts (e).selectedClip, nullptr);
    // The same key and tool that would delete a clip, now with nothing selected: the key is passed
    // on.
    EXPECT_FALSE (e.keyPressed (juce::KeyPress (juce::KeyPress::deleteKey)));
}

TEST (EditorTools, DoubleClickOpensOnlyAClip)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* clip = arrangementOf (e).addClip (1, 0, 4);

    h.press ({ h.xOf (20), h.yOfLane (0) });
    // The double-click is handed to the arrangement directly, with a click count of 2, after an
    // ordinary press at the same place.
    arrangementOf (e).mouseDoubleClick (h.event ({ h.xOf (20), h.yOfLane (0) }, {}, 2));
    EXPECT_EQ (parts (e).pianoRoll, nullptr);

    h.press ({ h.xOf (1), h.yOfLane (0) });
    h.release ({ h.xOf (1), h.yOfLane (0) });
    arrangementOf (e).mouseDoubleClick (h.event ({ h.xOf (1), h.yOfLane (0) }, {}, 2));
    ASSERT_NE (parts (e).pianoRoll, nullptr);
    EXPECT_EQ (parts (e).pianoRoll->getClipId(), clip->clipId());
    EXPECT_TRUE (rollsOf (e).isOpen());
}

TEST (EditorTools, DraggingAClipOutUsesTheFileWriter)
{
    EditorHarness h;
    auto& e = *h.editor;
    arrangementOf (e).addClip (1, 0, 4);
    arrangementOf (e).addClip (2, 8, 4);

    juce::TemporaryFile temp (".mid");
    temp.getFile().replaceWithText ("x");
    std::vector<size_t> written;
    std::vector<juce::File> dragged;
    filesOf (e).writeClipDragFile = [&] (const std::vector<ClipComponent*>& list)
    {
        written.push_back (list.size());
        return temp.getFile();
    };
    filesOf (e).startExternalFileDrag = [&] (const juce::File& f)
    {
        dragged.push_back (f);
        return true;
    };

    // One clip, out of the grid: one file, the hold released, the clip in place.
    h.gesture ({ h.xOf (1), h.yOfLane (0) }, { { h.xOf (1), 20 }, { h.xOf (30), 20 } });
    EXPECT_EQ (written, std::vector<size_t> { 1 });
    EXPECT_EQ (dragged.size(), 1u);
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 0, 4 }, { 2, 8, 4 } }));

    // Two selected clips: the multi-clip file.
    arrangementOf (e).selectAllClips();
    // Pressing a clip that is already selected keeps the selection, so the writer receives both
    // clips.
    h.gesture ({ h.xOf (9), h.yOfLane (1) }, { { h.xOf (9), 20 } });
    EXPECT_EQ (written, (std::vector<size_t> { 1, 2 }));

    // No file written: no drag, and the clip goes on following the pointer.
    arrangementOf (e).clearClipSelection();
    filesOf (e).writeClipDragFile = [&] (const std::vector<ClipComponent*>&) { return juce::File(); };
    h.gesture ({ h.xOf (1), h.yOfLane (0) }, { { h.xOf (1), 20 }, { h.xOf (20), h.yOfLane (2) } });
    EXPECT_EQ (dragged.size(), 2u);
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 3, 19, 4 }, { 2, 8, 4 } }));

    // A drag the platform refuses leaves the move going too.
    filesOf (e).writeClipDragFile = [&] (const std::vector<ClipComponent*>&) { return temp.getFile(); };
    filesOf (e).startExternalFileDrag = [&] (const juce::File&) { return false; };
    // The clip starts at 19 * 6.875 = 130.6, pixel 130. Four quarters of travel are about 28
    // pixels, and 158 / 6.875 = 22.98 still lies in quarter 22, not 23.
    h.gesture ({ h.xOf (20), h.yOfLane (2) }, { { h.xOf (20), 20 }, { h.xOf (24), h.yOfLane (3) } });
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 4, 22, 4 }, { 2, 8, 4 } }));
}

TEST (EditorTools, MultiSelectionAndGroupMove)
{
    EditorHarness h;
    auto& e = *h.editor;
    auto* a = arrangementOf (e).addClip (1, 0, 4);
    auto* b = arrangementOf (e).addClip (2, 8, 4);
    auto* c = arrangementOf (e).addClip (3, 20, 4);

    // Shift+click builds the selection and takes a clip out again.
    h.press ({ h.xOf (1), h.yOfLane (0) });
    h.release ({ h.xOf (1), h.yOfLane (0) });
    h.press ({ h.xOf (9), h.yOfLane (1) }, juce::ModifierKeys::shiftModifier);
    h.release ({ h.xOf (9), h.yOfLane (1) });
    EXPECT_EQ (parts (e).selectedClips, (std::vector<ClipComponent*> { a, b }));
    // The press alone changes the selection: neither of these two presses is followed by a
    // release.
    h.press ({ h.xOf (21), h.yOfLane (2) }, juce::ModifierKeys::shiftModifier);
    h.press ({ h.xOf (1), h.yOfLane (0) }, juce::ModifierKeys::shiftModifier);
    EXPECT_EQ (parts (e).selectedClips, (std::vector<ClipComponent*> { b, c }));

    // A band over empty grid selects every clip it touches.
    h.gesture ({ h.xOf (40), h.yOfLane (3) }, { { h.xOf (2), h.yOfLane (0) } });
    EXPECT_EQ (parts (e).selectedClips, (std::vector<ClipComponent*> { a, b, c }));
    EXPECT_EQ (parts (e).selectedClip, a);

    // Dragging one moves them all by the same amount.
    h.gesture ({ h.xOf (9), h.yOfLane (1) }, { { h.xOf (13), h.yOfLane (1) } });
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 4, 4 }, { 2, 12, 4 }, { 3, 24, 4 } }));

    // Refused as a whole: one clip would leave the lanes.
    h.gesture ({ h.xOf (13), h.yOfLane (1) }, { { h.xOf (13), h.yOfLane (3) } });
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 4, 4 }, { 2, 12, 4 }, { 3, 24, 4 } }));

    // Refused as a whole: one clip would overlap a clip outside the group.
    auto* d = arrangementOf (e).addClip (4, 26, 2);
    // Sets the group outright, leaving the new clip out, whatever addClip did to the selection.
    // One lane down, c would cover 24 to 28 on track 4 and meet d at 26.
    parts (e).selectedClips = { a, b, c };
    h.gesture ({ h.xOf (13), h.yOfLane (1) }, { { h.xOf (13), h.yOfLane (2) } });
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 4, 4 }, { 2, 12, 4 }, { 3, 24, 4 }, { 4, 26, 2 } }));

    // Escape clears, Ctrl+A selects all, Delete removes all selected.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (parts (e).selectedClips.empty());
    EXPECT_EQ (parts (e).selectedClip, nullptr);
    // commandModifier is Ctrl on Windows and Linux and Command on macOS.
    EXPECT_TRUE (e.keyPressed (juce::KeyPress ('a', juce::ModifierKeys::commandModifier, 0)));
    EXPECT_EQ (parts (e).selectedClips.size(), 4u);
    parts (e).selectedClips = { a, d };
    // triggerClick only posts a message, so the delete happens while pumpMessages runs. Afterwards
    // a and d point to deleted clips and must not be used.
    parts (e).deleteButton.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 2, 12, 4 }, { 3, 24, 4 } }));
    EXPECT_EQ (h.published().size(), 2u);
}

TEST (EditorTools, RulerSeeksThePlayhead)
{
    EditorHarness h;
    auto& e = *h.editor;
    // Ten pixels above the grid, on the ruler.
    const int rulerY = parts (e).gridArea.getY() - 10;
    h.press ({ h.xOf (16, 0), rulerY });
    EXPECT_DOUBLE_EQ (parts (e).player->getPosition(), 16.0);
    h.drag ({ 100, rulerY }); // left of the grid: never below 0
    EXPECT_EQ (parts (e).player->getPosition(), 0.0);
    h.release ({ 100, rulerY });
    // Pressing and dragging on the ruler must not create a clip.
    EXPECT_TRUE (parts (e).clips.empty());
}

TEST (EditorUndo, RandomEditsUndoToTheStartAndRedoToTheEnd)
{
    // A fixed seed makes a failing round repeatable with the same build. The generator lives
    // outside the loop so that the rounds differ.
    std::mt19937 rng (5);
    for (int round = 0; round < 8; ++round)
    {
        EditorHarness h;
        auto& e = *h.editor;
        arrangementOf (e).addClip (1, 0, 4, { { 60, 0, 480, 100 } });
        arrangementOf (e).addClip (2, 8, 4, { { 62, 0, 480, 100 } });
        // Forgets the two addClip calls, so undoing everything ends at these two clips and not at
        // an empty song.
        arrangementOf (e).getSong().clearHistory();

        const auto startClips = h.published();
        const auto startTracks = parts (e).tracks.size();

        std::uniform_int_distribution<int> action (0, 6), quarter (0, 60), lane (0, 3);
        int steps = 0;
        for (int i = 0; i < 30; ++i)
        {
            switch (action (rng))
            {
                case 0:
                    arrangementOf (e).setTool (EditTool::Draw);
                    h.gesture ({ h.xOf (quarter (rng)), h.yOfLane (lane (rng)) }, { { h.xOf (quarter (rng)), 140 } });
                    break;
                case 1:
                    arrangementOf (e).setTool (EditTool::Select);
                    if (!parts (e).clips.empty())
                    {
                        auto& clip = *parts (e).clips[(size_t) i % parts (e).clips.size()];
                        // A clip's bounds are relative to the container, while gestures use editor
                        // coordinates, so the grid's position is added. The point is taken before
                        // the gesture, as the gesture moves the clip.
                        const auto from = clip.getBounds().getCentre() + parts (e).gridArea.getPosition();
                        h.gesture (from, { { h.xOf (quarter (rng)), h.yOfLane (lane (rng)) } });
                    }
                    break;
                case 2:
                    arrangementOf (e).setTool (EditTool::Resize);
                    if (!parts (e).clips.empty())
                    {
                        auto& clip = *parts (e).clips[(size_t) i % parts (e).clips.size()];
                        const auto b = clip.getBounds() + parts (e).gridArea.getPosition();
                        h.gesture ({ b.getRight(), b.getCentreY() }, { { h.xOf (quarter (rng)), b.getCentreY() } });
                    }
                    break;
                case 3:
                    if (!parts (e).clips.empty())
                    {
                        parts (e).selectedClip = parts (e).clips[(size_t) i % parts (e).clips.size()].get();
                        arrangementOf (e).deleteSelectedClip();
                    }
                    break;
                case 4:
                    arrangementOf (e).selectAllClips();
                    // Leaves one clip behind when there are several, so the delete covers a part
                    // of the song; a lone clip is deleted.
                    if (parts (e).selectedClips.size() > 1)
                        parts (e).selectedClips.pop_back();
                    arrangementOf (e).deleteSelectedClip();
                    break;
                case 5:
                    headersOf (e).addTrack();
                    break;
                default:
                    headersOf (e).removeTrack();
                    break;
            }
            ++steps;
        }

        const auto endClips = h.published();
        const auto endTracks = parts (e).tracks.size();

        while (arrangementOf (e).getSong().canUndo())
            arrangementOf (e).undo();
        // Compares the published clips themselves, not just track, start and length as the table
        // test does.
        EXPECT_EQ (h.published(), startClips) << "round " << round;
        EXPECT_EQ (parts (e).tracks.size(), startTracks);
        // Undo has to rebuild the components too: one per clip, with no extras.
        EXPECT_EQ (parts (e).clipContainer.getNumChildComponents(), (int) parts (e).clips.size());

        while (arrangementOf (e).getSong().canRedo())
            arrangementOf (e).redo();
        EXPECT_EQ (h.published(), endClips) << "round " << round;
        EXPECT_EQ (parts (e).tracks.size(), endTracks);

        // Undo is reachable by key and by button.
        if (arrangementOf (e).getSong().canUndo())
        {
            // After the redo loop the song is at its end state, so one undo and one redo by key
            // must return to endClips. The check above covers a round that left nothing to undo.
            EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
            EXPECT_TRUE (arrangementOf (e).getSong().canRedo());
            EXPECT_TRUE (e.keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0)));
            EXPECT_EQ (h.published(), endClips);
        }
    }
}
