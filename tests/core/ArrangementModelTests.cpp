/*
 * Checks what playback reads: the MIDI channel of a track, the time-ordered events a snapshot
 * derives from its clips, and the slot that passes snapshots to a reader. The slot test follows
 * one snapshot from publication through retirement to being freed, so its steps depend on their
 * order.
 */
#include "engine/ArrangementConstants.h"
#include "engine/PlaybackSnapshotSlot.h"

#include <gtest/gtest.h>

using namespace brevora;

TEST (ArrangementModel, ChannelForTrack)
{
    // Channels repeat after 16 tracks, so 17 gives 1 and 18 gives 2; zero and negative tracks give
    // channel 1.
    const std::pair<int, int> cases[] = { { 1, 1 }, { 4, 4 }, { 16, 16 }, { 17, 1 }, { 18, 2 }, { 33, 1 }, { 0, 1 }, { -5, 1 } };
    for (const auto& [track, channel] : cases)
        EXPECT_EQ (channelForTrack (track), channel) << "track " << track;
}

TEST (ArrangementModel, SnapshotIndexesEventsByTime)
{
    // Times are the clip's start plus ticks / 960: note 60 starts at 8 + 960 / 960 = 9.0 and ends
    // 480 ticks later, at 9.5. The later clip comes first, so the events have to be sorted.
    const PlaybackSnapshot snapshot ({ { 2, 8, 4, { { 60, 960, 480, 100 }, { 62, 0, 0, 90 } } }, { 1, 0, 4, { { 50, 0, 960, 1 } } } });

    const auto& events = snapshot.getEvents();
    ASSERT_EQ (events.size(), 6u);
    for (size_t i = 1; i < events.size(); ++i)
        EXPECT_LE (events[i - 1].timeQ, events[i].timeQ);

    const auto [first, last] = snapshot.eventsInRange (8.0, 9.5);
    ASSERT_EQ (last - first, 3); // 62 on and off at 8.0, 60 on at 9.0; 60's off at 9.5 is outside
    // Track, pitch and time must all match: track 1 has no such note, and at 9.0 note 60 starts
    // rather than ends.
    EXPECT_TRUE (snapshot.hasNoteOffAt (2, 60, 9.5));
    EXPECT_FALSE (snapshot.hasNoteOffAt (1, 60, 9.5));
    EXPECT_FALSE (snapshot.hasNoteOffAt (2, 60, 9.0));
    EXPECT_EQ (snapshot.eventsInRange (5.0, 5.0).first, snapshot.eventsInRange (5.0, 5.0).second);

    // The clip copies keep the order and values of the arrangement.
    ASSERT_EQ (snapshot.getClips().size(), 2u);
    EXPECT_EQ (snapshot.getClips()[0].notes[1], (MidiNote { 62, 0, 0, 90 }));
}

TEST (ArrangementModel, SnapshotSlotFreesOnlyWhatNoBlockHolds)
{
    PlaybackSnapshotSlot slot;
    slot.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> {}));
    const auto* firstPublished = slot.getPublished();

    {
        // A block in progress holds the first snapshot while a second arrives.
        PlaybackSnapshotSlot::ReadScope block (slot);
        EXPECT_EQ (block.get(), firstPublished);

        slot.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> { { 1, 0, 1, {} } }));
        EXPECT_EQ (slot.numRetired(), 1u);
        EXPECT_EQ (block.get()->getClips().size(), 0u); // still readable
        // Reclaiming while the block is open must leave the retired snapshot alone, or block would
        // point to freed memory.
        slot.reclaim();
        EXPECT_EQ (slot.numRetired(), 1u);
    }

    // The scope has closed, so nothing holds the first snapshot any more.
    slot.reclaim();
    EXPECT_EQ (slot.numRetired(), 0u);

    // Replaced between blocks: freed at once. Generations tell snapshots apart.
    const auto generation = slot.getPublished()->generation;
    // The old generation was copied beforehand because this call frees the snapshot it belonged
    // to.
    slot.publish (std::make_unique<PlaybackSnapshot> (std::vector<ClipSnapshot> {}));
    EXPECT_EQ (slot.numRetired(), 0u);
    EXPECT_GT (slot.getPublished()->generation, generation);

    PlaybackSnapshotSlot::ReadScope next (slot);
    EXPECT_EQ (next.get(), slot.getPublished());
}
