// Takes built from the queued input: where each note and controller event
// lands (the clip covering it, or a clip of the take's own, begun at its bar
// and grown bar by bar, never over another clip), held notes ended at jumps
// and stops, and a whole take one undo step.
#include "engine/ArrangementState.h"
#include "engine/SongCommands.h"
#include "engine/TakeRecorder.h"

#include <gtest/gtest.h>

using namespace brevora;

namespace
{
constexpr int Tpq = TicksPerQuarter;

RecordedInput marker (RecordedInput::Kind kind, double q)
{
    RecordedInput r;
    r.kind = kind;
    r.positionQ = q;
    return r;
}
RecordedInput message (int track, double q, uint8_t status, uint8_t a, uint8_t b, int channel = 1)
{
    RecordedInput r;
    r.kind = RecordedInput::Kind::event;
    r.track = (uint8_t) track;
    r.size = 3;
    r.bytes = { (uint8_t) (status | (channel - 1)), a, b };
    r.positionQ = q;
    return r;
}
RecordedInput on (int track, double q, int pitch, int velocity = 100, int channel = 1)
{
    return message (track, q, 0x90, (uint8_t) pitch, (uint8_t) velocity, channel);
}
RecordedInput off (int track, double q, int pitch, int channel = 1) { return message (track, q, 0x80, (uint8_t) pitch, 0, channel); }

struct Recording
{
    Song song;
    TakeRecorder recorder { song };
    double now = 0.0;

    Recording (int tracks = 4, std::vector<ClipRecord> clips = {}) { song.replace (tracks, clips, {}, {}, false); }

    void feed (std::vector<RecordedInput> items)
    {
        now += 0.01;
        recorder.take (items, now);
        recorder.commit (now, false);
    }
    std::vector<ClipRecord> clipsOn (int track) const
    {
        std::vector<ClipRecord> result;
        for (const auto& c : song.get()->records())
            if (c.track == track)
                result.push_back (c);
        return result;
    }
};

ClipRecord clipAt (int track, int startQ, int lengthQ, std::vector<MidiNote> notes = {})
{
    ClipRecord c;
    c.track = track;
    c.startQ = startQ;
    c.lengthQ = lengthQ;
    c.notes = std::move (notes);
    return c;
}
} // namespace

// Each row: clips already on track 1, one note played at a quarter, and the
// clip it must end up in (start and length in quarters) at which tick.
TEST (TakeRecorder, PlacesANoteInTheClipCoveringItOrInAClipOfItsOwn)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int, int>> existing; // startQ, lengthQ
        double playedQ, lengthQ;
        int wantStartQ, wantLengthQ, wantTick;
    };
    const Case cases[] = {
        { "inside an existing clip", { { 4, 8 } }, 6.5, 0.5, 4, 8, 2 * Tpq + Tpq / 2 },
        { "a note past the clip's end keeps the clip as it is", { { 4, 4 } }, 7.0, 3.0, 4, 4, 3 * Tpq },
        { "an empty track: a clip from the bar", {}, 5.25, 1.0, 4, 4, Tpq + Tpq / 4 },
        { "the bar begins inside a clip: after it", { { 0, 6 } }, 6.5, 0.25, 6, 2, Tpq / 2 },
        { "the next clip begins inside the bar: up to it", { { 10, 4 } }, 8.0, 1.0, 8, 2, 0 },
        { "a long note grows its clip bar by bar", {}, 1.0, 9.0, 0, 12, Tpq },
        { "a long note stops growing at the next clip", { { 6, 2 } }, 1.0, 9.0, 0, 6, Tpq },
        { "the last bar of the timeline", {}, MaxTimelineQuarters - 0.5, 4.0, MaxTimelineQuarters - 4, 4, 3 * Tpq + Tpq / 2 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<ClipRecord> clips;
        for (const auto& [start, length] : c.existing)
            clips.push_back (clipAt (1, start, length));
        Recording r (4, clips);
        r.feed ({ marker (RecordedInput::Kind::start, 0.0),
                  on (1, c.playedQ, 64, 90),
                  off (1, c.playedQ + c.lengthQ, 64),
                  marker (RecordedInput::Kind::stop, c.playedQ + c.lengthQ + 1.0) });

        const auto onTrack = r.clipsOn (1);
        int found = 0;
        for (const auto& clip : onTrack)
            for (const auto& n : clip.notes)
            {
                ++found;
                EXPECT_EQ (clip.startQ, c.wantStartQ);
                EXPECT_EQ (clip.lengthQ, c.wantLengthQ);
                EXPECT_EQ (n.startTick, c.wantTick);
                EXPECT_EQ (n.lengthTicks, (int) std::lround (c.lengthQ * Tpq));
                EXPECT_EQ (n.pitch, 64);
                EXPECT_EQ (n.velocity, 90);
            }
        EXPECT_EQ (found, 1);
        // The clips that were there keep their places.
        for (const auto& [start, length] : c.existing)
            EXPECT_TRUE (std::any_of (
                onTrack.begin(), onTrack.end(), [&] (const ClipRecord& x) { return x.startQ == start && x.lengthQ == length; }));
        // No two clips on the track overlap.
        for (size_t i = 0; i < onTrack.size(); ++i)
            for (size_t j = i + 1; j < onTrack.size(); ++j)
                EXPECT_TRUE (onTrack[i].startQ + onTrack[i].lengthQ <= onTrack[j].startQ ||
                             onTrack[j].startQ + onTrack[j].lengthQ <= onTrack[i].startQ);
    }
}

// A take's own clip begins at the song's bar and grows by the song's bars;
// where a bar does not start on a whole quarter (7/8) the clip starts on the
// quarter before it and ends on the quarter after it.
TEST (TakeRecorder, BarsOfAClipOfItsOwnFollowTheSongsMeter)
{
    struct Case
    {
        TimeSignature meter;
        double playedQ, lengthQ;
        int wantStartQ, wantLengthQ;
    };
    const Case cases[] = {
        { { 3, 4 }, 4.0, 0.5, 3, 3 },   // bar 1 is quarters 3..6
        { { 3, 4 }, 1.0, 4.0, 0, 6 },   // grown into bar 1
        { { 6, 8 }, 3.5, 0.5, 3, 3 },   // bar 1 is quarters 3..6
        { { 7, 8 }, 4.0, 0.5, 3, 4 },   // bar 1 is 3.5..7
        { { 7, 8 }, 8.0, 0.5, 7, 4 },   // bar 2 is 7..10.5: ends on quarter 11
        { { 5, 4 }, 12.0, 1.0, 10, 5 }, // bar 2 is 10..15
        { { 2, 2 }, 4.5, 0.5, 4, 4 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.meter.toString() + " at quarter " + juce::String (c.playedQ));
        Recording r;
        ASSERT_EQ (SongCommands (r.song).setMeter (c.meter), SongCommands::MeterChange::made);
        r.feed ({ marker (RecordedInput::Kind::start, 0.0),
                  on (1, c.playedQ, 64, 90),
                  off (1, c.playedQ + c.lengthQ, 64),
                  marker (RecordedInput::Kind::stop, c.playedQ + c.lengthQ) });
        const auto onTrack = r.clipsOn (1);
        ASSERT_EQ (onTrack.size(), 1u);
        EXPECT_EQ (onTrack[0].startQ, c.wantStartQ);
        EXPECT_EQ (onTrack[0].lengthQ, c.wantLengthQ);
        ASSERT_EQ (onTrack[0].notes.size(), 1u);
        EXPECT_EQ (onTrack[0].notes[0].startTick, (int) std::lround ((c.playedQ - c.wantStartQ) * Tpq));
    }
}

TEST (TakeRecorder, AGrowingTakeGoesOnInANewClipAfterTheClipInItsWay)
{
    Recording r (4, { clipAt (1, 8, 4) });
    r.feed ({ marker (RecordedInput::Kind::start, 0.0) });
    for (int q = 0; q < 16; q += 2)
        r.feed ({ on (1, q, 60), off (1, q + 1, 60) });
    r.feed ({ marker (RecordedInput::Kind::stop, 16.0) });

    const auto clips = r.clipsOn (1);
    ASSERT_EQ (clips.size(), 3u);
    // Song order: the clip that was there, then the take's in the order made.
    EXPECT_EQ (std::make_pair (clips[0].startQ, clips[0].lengthQ), std::make_pair (8, 4));
    EXPECT_EQ (clips[0].notes.size(), 2u); // quarters 8 and 10
    EXPECT_EQ (std::make_pair (clips[1].startQ, clips[1].lengthQ), std::make_pair (0, 8));
    EXPECT_EQ (clips[1].notes.size(), 4u);
    EXPECT_EQ (std::make_pair (clips[2].startQ, clips[2].lengthQ), std::make_pair (12, 4));
    EXPECT_EQ (clips[2].notes.size(), 2u);

    // The whole take is one step.
    EXPECT_EQ (r.song.getUndoName(), "Record");
    ASSERT_TRUE (r.song.undo());
    const auto after = r.clipsOn (1);
    ASSERT_EQ (after.size(), 1u);
    EXPECT_TRUE (after[0].notes.empty());
    EXPECT_FALSE (r.song.canUndo());
}

TEST (TakeRecorder, HeldNotesEndAtAJumpAndAtTheStop)
{
    Recording r;
    r.feed ({ marker (RecordedInput::Kind::start, 0.0),
              on (2, 1.0, 60),
              marker (RecordedInput::Kind::jump, 3.0), // a loop back to 0
              off (2, 0.5, 60),                        // its note-off, after the jump: nothing held
              on (2, 0.5, 62, 70),
              marker (RecordedInput::Kind::stop, 2.25) });
    const auto clips = r.clipsOn (2);
    ASSERT_EQ (clips.size(), 1u);
    const auto& notes = clips[0].notes;
    ASSERT_EQ (notes.size(), 2u);
    EXPECT_EQ (notes[0].pitch, 62); // ordered by start
    EXPECT_EQ (notes[0].startTick, Tpq / 2);
    EXPECT_EQ (notes[0].lengthTicks, Tpq * 7 / 4);
    EXPECT_EQ (notes[0].velocity, 70);
    EXPECT_EQ (notes[1].startTick, Tpq);
    EXPECT_EQ (notes[1].lengthTicks, 2 * Tpq);
}

// Loop passes add to one take, committed piecemeal, and undo takes all of it
// away at once; an edit of the user's in between starts a step of its own.
TEST (TakeRecorder, PassesOfALoopAreOneStepUntilSomethingElseHappens)
{
    Recording r (4, { clipAt (1, 0, 4, { { 48, 0, 480, 100 } }) });
    r.feed ({ marker (RecordedInput::Kind::start, 0.0), on (1, 0.5, 60), off (1, 1.0, 60) });
    r.recorder.commit (r.now + 1.0, false);
    r.now += 1.0;
    EXPECT_EQ (r.clipsOn (1)[0].notes.size(), 2u); // seen while the take goes on
    r.feed ({ marker (RecordedInput::Kind::jump, 4.0), on (1, 1.5, 64), off (1, 2.0, 64) });
    r.song.setLoop ({ 0, 1, true }); // a setting changes nothing of the history
    r.feed ({ marker (RecordedInput::Kind::jump, 4.0), on (1, 2.5, 67), off (1, 3.0, 67) });
    r.feed ({ marker (RecordedInput::Kind::stop, 3.5) });
    EXPECT_EQ (r.clipsOn (1)[0].notes.size(), 4u);
    ASSERT_TRUE (r.song.undo());
    EXPECT_EQ (r.clipsOn (1)[0].notes, (std::vector<MidiNote> { { 48, 0, 480, 100 } }));
    EXPECT_FALSE (r.song.canUndo());
    ASSERT_TRUE (r.song.redo());
    EXPECT_EQ (r.clipsOn (1)[0].notes.size(), 4u);

    // A second take with an edit of the user's in its middle: two steps.
    const auto id = r.song.get()->clips[0]->id;
    r.feed ({ marker (RecordedInput::Kind::start, 0.0), on (1, 0.25, 72), off (1, 0.5, 72) });
    r.recorder.commit (r.now + 1.0, true);
    ASSERT_TRUE (SongCommands (r.song).setClipMuted (id, true));
    r.feed ({ on (1, 1.25, 74), off (1, 1.5, 74), marker (RecordedInput::Kind::stop, 2.0) });
    EXPECT_EQ (r.clipsOn (1)[0].notes.size(), 6u);
    ASSERT_TRUE (r.song.undo()); // the take's second part
    EXPECT_EQ (r.clipsOn (1)[0].notes.size(), 5u);
    EXPECT_TRUE (r.clipsOn (1)[0].muted);
    ASSERT_TRUE (r.song.undo()); // the mute
    ASSERT_TRUE (r.song.undo()); // the take's first part
    EXPECT_EQ (r.clipsOn (1)[0].notes.size(), 4u);
}

TEST (TakeRecorder, ControllerEventsAndChannelsReachTheirTracks)
{
    Recording r;
    r.feed ({ marker (RecordedInput::Kind::start, 0.0),
              message (3, 0.5, 0xb0, 1, 64, 3),
              message (3, 0.75, 0xe0, 0x00, 0x50, 3), // bend 0x2800 - 8192 = 2048
              message (3, 1.0, 0xd0, 99, 0, 3),
              on (1, 0.25, 60, 80, 3),
              off (1, 0.5, 60, 3),
              marker (RecordedInput::Kind::stop, 2.0) });
    const auto three = r.clipsOn (3);
    ASSERT_EQ (three.size(), 1u);
    EXPECT_TRUE (three[0].notes.empty());
    EXPECT_EQ (three[0].controls,
               (std::vector<ControlEvent> { { Tpq / 2, ControlType::controlChange, 1, 64 },
                                            { Tpq * 3 / 4, ControlType::pitchBend, 0, 2048 },
                                            { Tpq, ControlType::channelPressure, 0, 99 } }));
    const auto one = r.clipsOn (1);
    ASSERT_EQ (one.size(), 1u);
    EXPECT_EQ (one[0].notes, (std::vector<MidiNote> { { 60, Tpq / 4, Tpq / 4, 80 } }));
}

TEST (TakeRecorder, WhatHasNoPlaceIsDroppedAndCounted)
{
    Recording r (2);
    r.feed ({ marker (RecordedInput::Kind::start, 0.0),
              on (3, 1.0, 60), // a track the song does not have
              off (3, 2.0, 60),
              on (1, -0.5, 61), // before the song's start (a host's pre-roll)
              off (1, 0.5, 61),
              on (1, MaxTimelineQuarters + 1.0, 62),
              marker (RecordedInput::Kind::stop, MaxTimelineQuarters + 2.0) });
    EXPECT_TRUE (r.song.get()->clips.empty());
    EXPECT_EQ (r.recorder.droppedEvents(), 3u);
    EXPECT_FALSE (r.song.canUndo());
}

// A state handed in while a take goes on wins: nothing of the take reaches it.
TEST (TakeRecorder, AbandonedTakeLeavesTheNewSongAlone)
{
    Recording r;
    r.feed ({ marker (RecordedInput::Kind::start, 0.0), on (1, 0.5, 60) });
    r.recorder.abandon();
    r.song.replace (4, { clipAt (1, 0, 4) }, {}, {}, false);
    r.feed ({ off (1, 1.0, 60), marker (RecordedInput::Kind::stop, 2.0) });
    EXPECT_EQ (r.song.get()->noteCount(), 0u);
}

// A take committed piecemeal on several tracks, undone and redone: the song
// comes back byte for byte as the take left it, its clips in the same order.
TEST (TakeRecorder, RedoOfATakeGivesBackItsClipsAsTheyWere)
{
    using Commits = std::vector<std::vector<RecordedInput>>;
    struct Case
    {
        const char* name;
        std::vector<ClipRecord> existing;
        Commits commits; // each committed on its own
    };
    const Case cases[] = {
        { "a clip of its own grows after the other track's clip was made",
          {},
          { { on (1, 0.5, 60), off (1, 1.0, 60) }, { on (2, 0.5, 62), off (2, 1.0, 62) }, { on (1, 2.0, 64), off (1, 2.5, 64) } } },
        { "clips of their own on three tracks, each added to again",
          {},
          { { on (3, 0.5, 60), off (3, 1.0, 60) },
            { on (1, 1.5, 62), off (1, 2.0, 62) },
            { on (2, 2.5, 64), off (2, 3.0, 64), on (3, 3.0, 65), off (3, 3.5, 65) },
            { on (1, 3.5, 67), off (1, 3.75, 67) } } },
        { "an existing clip played into beside new ones",
          { clipAt (3, 0, 4), clipAt (1, 8, 4) },
          { { on (3, 0.5, 60), off (3, 1.0, 60), on (2, 1.0, 62), off (2, 1.5, 62) },
            { on (1, 1.5, 64), off (1, 2.0, 64) },
            { on (2, 2.5, 65), off (2, 3.0, 65), on (1, 9.0, 67), off (1, 9.5, 67) } } },
    };
    const auto bytesOf = [] (const Song& song)
    {
        const auto a = song.get();
        const auto block = ArrangementState::toBinary (a->numTracks, a->midiFolderPath, a->views(), a->hostSync, a->settings);
        return std::string ((const char*) block.getData(), block.getSize());
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Recording r (4, c.existing);
        const auto before = bytesOf (r.song);
        r.feed ({ marker (RecordedInput::Kind::start, 0.0) });
        for (const auto& items : c.commits)
        {
            r.feed (items);
            r.recorder.commit (r.now, true);
        }
        r.feed ({ marker (RecordedInput::Kind::stop, 16.0) });
        const auto recorded = bytesOf (r.song);
        ASSERT_NE (recorded, before);
        ASSERT_TRUE (r.song.undo());
        EXPECT_EQ (bytesOf (r.song), before);
        EXPECT_FALSE (r.song.canUndo()); // one step
        ASSERT_TRUE (r.song.redo());
        EXPECT_EQ (bytesOf (r.song), recorded);
    }
}
