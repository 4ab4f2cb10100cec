#include "EditorTestSupport.h"
#include "engine/PlaybackSnapshotBuilder.h"

#include <gtest/gtest.h>

#include <random>

using namespace brevora;
using brevora::test::arrangementOf;
using brevora::test::filesOf;
using brevora::test::headersOf;
using brevora::test::messagesOf;
using brevora::test::parts;
using brevora::test::probe;
using brevora::test::rollsOf;
using brevora::test::scorePanelOf;
using brevora::test::toolbarOf;
using brevora::test::transportOf;

namespace
{
// Field by field, so that a difference names the first event that differs.
void expectSameSnapshot (const PlaybackSnapshot& actual, const PlaybackSnapshot& expected, int step)
{
    ASSERT_EQ (actual.getClips(), expected.getClips()) << "step " << step;

    const auto a = actual.getEvents(), e = expected.getEvents();
    ASSERT_EQ (a.size(), e.size()) << "step " << step;
    for (size_t i = 0; i < a.size(); ++i)
    {
        const auto same = juce::exactlyEqual (a[i].timeQ, e[i].timeQ) && juce::exactlyEqual (a[i].partnerQ, e[i].partnerQ) &&
                          a[i].clipIndex == e[i].clipIndex && a[i].noteIndex == e[i].noteIndex && a[i].isNoteOff == e[i].isNoteOff &&
                          std::equal (std::begin (a[i].bytes), std::end (a[i].bytes), std::begin (e[i].bytes));
        ASSERT_TRUE (same) << "step " << step << " event " << i << ": clip " << a[i].clipIndex << " note " << a[i].noteIndex << " at "
                           << a[i].timeQ << ", expected clip " << e[i].clipIndex << " note " << e[i].noteIndex << " at " << e[i].timeQ;
    }
}

// Notes on a coarse grid, so that many events of different clips share a time
// and their order falls to the clips' and notes' order.
std::vector<MidiNote> randomNotes (std::mt19937& rng)
{
    std::uniform_int_distribution<int> count (0, 6), step (0, 8), pitch (58, 62), velocity (0, 140);
    std::vector<MidiNote> notes;
    for (int n = count (rng); n > 0; --n)
        notes.push_back ({ pitch (rng), 240 * step (rng), 240 * (step (rng) - 1), velocity (rng) });
    return notes;
}

// A clip as the builder sees it, changed in place by the test.
struct TestClip
{
    int track, startQ, lengthQ;
    std::vector<MidiNote> notes;
    uint64_t clipId;
};

std::unique_ptr<TestClip> randomClip (std::mt19937& rng, uint64_t id)
{
    std::uniform_int_distribution<int> track (1, 3), start (0, 6), length (1, 3);
    auto clip = std::make_unique<TestClip> (TestClip { track (rng), start (rng), length (rng), {}, id });
    clip->notes = randomNotes (rng);
    return clip;
}
} // namespace

// Whatever the edit, the snapshot built on the previous one is the snapshot
// built from scratch: same clips, same events in the same order.
TEST (SnapshotBuilder, IncrementalSnapshotsEqualSnapshotsBuiltFromScratch)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        std::mt19937 rng (seed);
        std::vector<std::unique_ptr<TestClip>> clips;
        uint64_t nextId = 1;
        for (int i = 0; i < 8; ++i)
            clips.push_back (randomClip (rng, nextId++));

        PlaybackSnapshotBuilder builder;
        auto previous = builder.build (clipViewsOf (clips), nullptr);

        for (int step = 0; step < 60; ++step)
        {
            std::uniform_int_distribution<int> action (0, 8);
            const auto pick = [&] { return std::uniform_int_distribution<size_t> (0, clips.size() - 1) (rng); };
            switch (clips.empty() ? 4 : action (rng))
            {
                case 0:
                    clips[pick()]->startQ += std::uniform_int_distribution<int> (-2, 2) (rng);
                    break;
                case 1:
                    clips[pick()]->track = std::uniform_int_distribution<int> (0, 18) (rng);
                    break;
                case 2:
                    clips[pick()]->lengthQ = std::uniform_int_distribution<int> (0, 4) (rng);
                    break;
                case 3:
                    clips[pick()]->notes = randomNotes (rng);
                    break;
                case 4:
                    clips.insert (clips.begin() + (std::ptrdiff_t) std::uniform_int_distribution<size_t> (0, clips.size()) (rng),
                                  randomClip (rng, nextId++));
                    break;
                case 5:
                    clips.erase (clips.begin() + (std::ptrdiff_t) pick());
                    break;
                case 6:
                    std::swap (clips[pick()], clips[pick()]);
                    break; // a reordering
                case 7:
                    if (auto& notes = clips[pick()]->notes; !notes.empty())
                        notes[0].pitch ^= 1; // one value of one note
                    break;
                default:
                    break; // no change at all
            }

            auto next = builder.build (clipViewsOf (clips), previous.get());
            expectSameSnapshot (*next, *test::snapshotOfClips (clips), step);
            if (::testing::Test::HasFatalFailure())
                return;
            previous = std::move (next);
        }
    }
}

// An edit of one clip makes only that clip anew; the others' copies and events
// are the very ones the previous snapshot holds.
TEST (SnapshotBuilder, EditorEditsShareTheUntouchedClips)
{
    test::EditorHarness h;
    auto& e = *h.editor;
    for (int c = 0; c < 5; ++c)
        arrangementOf (e).addClip (c % 2 + 1, 2 * c, 1, { { 60 + c, 0, 480, 100 } });

    const auto shared = [&] { return h.processor.getPlaybackEngine().getSnapshots().getPublished()->getSharedClips(); };
    const auto before = shared();
    ASSERT_EQ (before.size(), 5u);

    // The notes of one clip changed.
    auto notes = parts (e).clips[2]->notes();
    notes[0].velocity = 7;
    test::setClipNotes (e, *parts (e).clips[2], notes);
    auto after = shared();
    ASSERT_EQ (after.size(), 5u);
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ (after[i] == before[i], i != 2) << "clip " << i;
    EXPECT_EQ (after[2]->notes[0].velocity, 7);

    // Removing a clip keeps the others' copies; their events are renumbered.
    arrangementOf (e).removeClip (parts (e).clips[1].get());
    const auto removed = shared();
    ASSERT_EQ (removed.size(), 4u);
    EXPECT_EQ (removed[0], after[0]);
    EXPECT_EQ (removed[1], after[2]);
    EXPECT_EQ (removed[3], after[4]);
    for (const auto& event : h.processor.getPlaybackEngine().getSnapshots().getPublished()->getEvents())
        EXPECT_EQ (event.clipIndex, (uint32_t) (event.pitch() - 60 - (event.pitch() >= 62 ? 1 : 0)));

    // Undo brings the clip back, again without copying the others.
    ASSERT_TRUE (arrangementOf (e).undo());
    const auto restored = shared();
    ASSERT_EQ (restored.size(), 5u);
    EXPECT_EQ (restored[0], after[0]);
    EXPECT_EQ (restored[4], after[4]);
    EXPECT_EQ (h.published(), test::snapshotOfClips (parts (e).clips)->getClips());
}
