/*
 * Drives the editor's copy, cut, paste and duplicate through key presses and checks the clips, the
 * selection, the messages, what playback was given and the number of undo steps. A Clip here is
 * track, start and length, the last two in quarters. Each row of the table runs in an editor of
 * its own, so no clip, message or undo step carries over to the next.
 */
#include "EditorTestSupport.h"

#include <gtest/gtest.h>

using namespace brevora;
using namespace brevora::test;
using Clip = EditorHarness::Clip;

namespace
{
// commandModifier is the Command key on macOS and Ctrl elsewhere.
juce::KeyPress command (char c) { return juce::KeyPress (c, juce::ModifierKeys::commandModifier, 0); }

// An editor whose message boxes the test reads.
struct ClipboardHarness : EditorHarness
{
    std::vector<juce::String> titles;
    ClipboardHarness()
    {
        // Boxes and notices go into one list, so a row expects a refusal by its title, whichever
        // way it is shown.
        messagesOf (*editor).showMessage = [this] (auto, const auto& title, const auto&) { titles.push_back (title); };
        messagesOf (*editor).showNotice = [this] (const auto& title, const auto&) { titles.push_back (title); };
    }

    // Selects the clips at these places of the arrangement, as clicks would.
    void selectIndices (const std::vector<size_t>& indices)
    {
        arrangementOf (*editor).clearClipSelection();
        auto p = parts (*editor);
        for (auto i : indices)
            p.selectedClips.push_back (p.clips[i].get());
        // The selection has two forms: one clip is held in selectedClip alone, and selectedClips
        // is filled only from two clips up. With a single index the list is therefore emptied
        // again.
        p.selectedClip = p.selectedClips.empty() ? nullptr : p.selectedClips.front();
        if (p.selectedClips.size() < 2)
            p.selectedClips.clear();
    }

    // The result follows the order of the arrangement's clips, not the order of selecting, so a
    // row's selectedAfter has to be listed that way.
    std::vector<Clip> selection()
    {
        std::vector<Clip> result;
        auto p = parts (*editor);
        for (const auto& c : p.clips)
            if (arrangementOf (*editor).isSelected (c.get()))
                result.push_back ({ c->track(), c->startQ(), c->lengthQ() });
        return result;
    }
};
} // namespace

TEST (EditorClipboard, CopyPasteCutAndDuplicate)
{
    struct Case
    {
        const char* name;
        std::vector<Clip> existing;
        std::vector<size_t> selected;
        std::vector<char> keys; // with the command key; 'p' sets the playhead to `playheadQ` first
        // In quarters, set once before the first key.
        double playheadQ;
        std::vector<Clip> expected;
        std::vector<Clip> selectedAfter;
        // The title of the one message expected; empty when there must be none.
        juce::String refusal;
        std::vector<size_t> selectBeforePaste {}; // another selection for the paste
    };
    // Pasting keeps the clips' distances in time and track: with the playhead at 16.5, clips at 0
    // and 4 land at 16 and 20, and from tracks 1 and 2 onto track 3 they land on 3 and 4. A
    // duplicate moves by the selection's whole span: clips over 0..4 and 2..6 move by 6. In the
    // refused overlap, track 1 is free at 4..8 but track 2 is taken at 8..12, so neither copy is
    // added. In 4/4, 999 bars end at quarter 3996; a paste near 3994 or a duplicate from 3996
    // would run past that.
    const std::vector<Case> cases = {
        { "copy and paste at the playhead, on the selected clip's track",
          { { 1, 0, 4 }, { 2, 4, 4 } },
          { 0, 1 },
          { 'C', 'V' },
          16.5,
          { { 1, 0, 4 }, { 2, 4, 4 }, { 1, 16, 4 }, { 2, 20, 4 } },
          { { 1, 16, 4 }, { 2, 20, 4 } },
          {} },
        { "pasted onto the track of the clip selected then",
          { { 1, 0, 4 }, { 2, 4, 4 }, { 3, 0, 2 } },
          { 0, 1 },
          { 'C', 'V' },
          8.0,
          { { 1, 0, 4 }, { 2, 4, 4 }, { 3, 0, 2 }, { 3, 8, 4 }, { 4, 12, 4 } },
          { { 3, 8, 4 }, { 4, 12, 4 } },
          {},
          { 2 } },
        { "a paste that would overlap is refused as a whole",
          { { 1, 0, 4 }, { 2, 4, 4 }, { 2, 8, 4 } },
          { 0, 1 },
          { 'C', 'V' },
          4.0,
          { { 1, 0, 4 }, { 2, 4, 4 }, { 2, 8, 4 } },
          { { 1, 0, 4 }, { 2, 4, 4 } },
          "Paste Refused" },
        { "a paste past the timeline's end (999 bars) is refused",
          { { 1, 0, 4 } },
          { 0 },
          { 'C', 'V' },
          3994.0,
          { { 1, 0, 4 } },
          { { 1, 0, 4 } },
          "Paste Refused" },
        { "duplicate: right after the selection's end",
          { { 1, 0, 4 }, { 2, 2, 4 } },
          { 0, 1 },
          { 'D' },
          0.0,
          { { 1, 0, 4 }, { 2, 2, 4 }, { 1, 6, 4 }, { 2, 8, 4 } },
          { { 1, 6, 4 }, { 2, 8, 4 } },
          {} },
        { "a duplicate that would overlap is refused",
          { { 1, 0, 4 }, { 1, 6, 2 } },
          { 0 },
          { 'D' },
          0.0,
          { { 1, 0, 4 }, { 1, 6, 2 } },
          { { 1, 0, 4 } },
          "Duplicate Refused" },
        { "a duplicate past the timeline's 999 bars is refused",
          { { 1, 3992, 4 } },
          { 0 },
          { 'D' },
          0.0,
          { { 1, 3992, 4 } },
          { { 1, 3992, 4 } },
          "Duplicate Refused" },
        { "cut, then paste elsewhere",
          { { 1, 0, 4 }, { 3, 8, 4 } },
          { 0 },
          { 'X', 'V' },
          32.0,
          { { 3, 8, 4 }, { 1, 32, 4 } },
          { { 1, 32, 4 } },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ClipboardHarness h;
        // Each addClip is an undo step of its own, which the count at the end includes.
        for (const auto& clip : c.existing)
            arrangementOf (*h.editor).addClip (clip.track, clip.startQ, clip.lengthQ, { { 60, 0, 480, 100 } });
        h.selectIndices (c.selected);
        parts (*h.editor).player->setPosition (c.playheadQ);
        const auto undoAll = [&h]
        {
            int n = 0;
            // undo() returns false once nothing is left, which ends the loop.
            while (arrangementOf (*h.editor).undo())
                ++n;
            return n;
        };

        for (char k : c.keys)
        {
            if (k == 'V' && !c.selectBeforePaste.empty())
                h.selectIndices (c.selectBeforePaste);
            // A refused command still returns true: the editor has used the key and answered with
            // a message.
            EXPECT_TRUE (h.editor->keyPressed (command (k))) << k;
        }

        EXPECT_EQ (h.arrangement(), c.expected);
        EXPECT_EQ (h.selection(), c.selectedAfter);
        EXPECT_EQ (h.titles, c.refusal.isEmpty() ? std::vector<juce::String> {} : std::vector<juce::String> { c.refusal });
        // The clips keep their notes, and playback has what the editor shows.
        for (const auto& clip : parts (*h.editor).clips)
            EXPECT_EQ (clip->notes(), (std::vector<MidiNote> { { 60, 0, 480, 100 } }));
        EXPECT_EQ (h.published().size(), c.expected.size());

        // Each command is one undo step: undoing them all leaves nothing.
        const auto steps = undoAll();
        // One step for each added clip and each key but copy, less one for a refusal. Cut and
        // paste with two clips gives 2 + 2 = 4; the refused overlapping paste with three clips
        // gives 3 + 1 - 1 = 3.
        EXPECT_EQ (steps,
                   (int) c.existing.size() + (int) std::count_if (c.keys.begin(), c.keys.end(), [] (char k) { return k != 'C'; }) -
                       (c.refusal.isEmpty() ? 0 : 1));
        EXPECT_TRUE (h.arrangement().empty());
    }
}

// With nothing to copy, cut, paste or duplicate the keys stay the host's.
TEST (EditorClipboard, NothingToDoLeavesTheKeysToTheHost)
{
    // No clip is selected and nothing has been copied yet, so even paste has nothing to work on.
    ClipboardHarness h;
    for (char k : { 'C', 'X', 'V', 'D' })
        EXPECT_FALSE (h.editor->keyPressed (command (k))) << k;

    arrangementOf (*h.editor).addClip (1, 0, 4);
    h.selectIndices ({ 0 });
    // A clip is selected now, but with the Draw tool chosen the keys are still not taken.
    arrangementOf (*h.editor).setTool (EditTool::Draw);
    for (char k : { 'C', 'X', 'D' })
        EXPECT_FALSE (h.editor->keyPressed (command (k))) << k;
    // A false return must also mean that nothing happened: the clip is neither cut nor doubled.
    EXPECT_EQ (h.arrangement(), (std::vector<Clip> { { 1, 0, 4 } }));
}
