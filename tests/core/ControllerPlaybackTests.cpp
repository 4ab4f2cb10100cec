// Controller events in playback: at their samples beside the notes, chased at
// every jump, and put back to rest at a stop or when a track falls silent.
#include "RouteOnce.h"
#include "TestHelpers.h"
#include "engine/ControllerChase.h"
#include "engine/MidiRouting.h"
#include "engine/PlaybackEngine.h"
#include "engine/PlaybackSnapshot.h"
#include "engine/PlaybackSnapshotBuilder.h"
#include "engine/TrackSettings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <set>

using namespace brevora;
using namespace brevora::test;

namespace
{
// Ticks are 960 to the quarter. The default block of 480 samples is therefore 0.02 quarter at 120
// bpm, which is the step that positions such as 2.41 and 11.91 further down are built on.
constexpr double Rate = 48000.0; // at 120 bpm a quarter is 24,000 samples, a tick 25

// Channels are passed as 1 to 16, while the status byte holds them as 0 to 15, so channel 3 gives
// 0xb2.
Event cc (int sample, int channel, int number, int value)
{
    return { sample, { (uint8_t) (0xb0 | (channel - 1)), (uint8_t) number, (uint8_t) value } };
}
// Takes the signed value from -8192 to 8191 with the centre at 0. The wire form is unsigned 14
// bits, low seven bits first: 2000 becomes 10192, sent as 80 and then 79, and the centre is sent
// as 0 and then 64.
Event bend (int sample, int channel, int value)
{
    const auto v = (unsigned) (value + 8192);
    return { sample, { (uint8_t) (0xe0 | (channel - 1)), (uint8_t) (v & 0x7f), (uint8_t) (v >> 7) } };
}
// Channel pressure has a single data byte, so the third byte is fixed at 0 to fill the three-byte
// event.
Event pressure (int sample, int channel, int value) { return { sample, { (uint8_t) (0xd0 | (channel - 1)), (uint8_t) value, 0 } }; }

// Ticks count from the start of the clip that holds the event, not from the start of the song.
ControlEvent ccAt (int tick, int number, int value) { return { tick, ControlType::controlChange, number, value }; }
ControlEvent bendAt (int tick, int value) { return { tick, ControlType::pitchBend, 0, value }; }
ControlEvent pressureAt (int tick, int value) { return { tick, ControlType::channelPressure, 0, value }; }

bool isController (const Event& e)
{
    // Masking off the low nibble drops the channel, so a controller on any of the 16 channels
    // matches while note-ons (0x90) and note-offs (0x80) do not.
    const auto type = e.bytes[0] & 0xf0;
    return type == 0xb0 || type == 0xd0 || type == 0xe0;
}

std::vector<Event> controllersOf (const std::vector<Event>& events)
{
    std::vector<Event> result;
    std::copy_if (events.begin(), events.end(), std::back_inserter (result), isController);
    return result;
}

// The engine with its own transport (or a host's), block by block.
struct Engine
{
    PlaybackEngine engine;
    juce::MidiBuffer midi;
    // Tests change the mute and solo flags here and then publish again, so that a new snapshot is
    // made with them.
    TrackSettingsList tracks {};

    Engine()
    {
        midi.ensureSize (1 << 16);
        engine.attachEditor();
    }

    void publish (std::vector<ClipSnapshot> clips) { engine.publish (std::make_unique<PlaybackSnapshot> (std::move (clips), &tracks)); }

    // A host's transport the blocks follow (host sync on), rolling on block by block.
    std::optional<HostPosition> hostTransport;

    // Returns only this block's events, since the buffer is emptied first. A position passed in
    // wins over hostTransport.
    std::vector<Event> block (int size = 480, const std::optional<HostPosition>& host = std::nullopt)
    {
        midi.clear();
        engine.process (midi, size, Rate, host.has_value() ? host : hostTransport);
        // Rolled on only after the engine has run, so each block is given the position of its own
        // first sample. At 120 bpm 480 samples add 0.02 quarter; a stopped host stays where it is.
        if (hostTransport.has_value() && hostTransport->isPlaying)
            *hostTransport->ppqPosition += size * *hostTransport->bpm / 60.0 / Rate;
        return eventsOf (midi);
    }

    // Both tempo and position have to be filled in, because block() dereferences them to roll the
    // host on.
    void followHostFrom (double q)
    {
        engine.setHostSync (true);
        hostTransport.emplace();
        hostTransport->isPlaying = true;
        hostTransport->bpm = 120.0;
        hostTransport->ppqPosition = q;
    }

    // Called while already playing, this is a seek: the position changes under the running
    // transport and the next block meets the jump.
    void playFrom (double q)
    {
        engine.getTransport().positionQ = q;
        engine.getTransport().playing = true;
    }

    // Blocks until the transport has passed `q`; their events.
    std::vector<Event> playUntil (double q)
    {
        // Whole blocks are played, so the transport can end up to 0.02 quarter past `q`. The
        // position must be moving towards `q`, under its own power or following the host, or the
        // loop does not end.
        std::vector<Event> all;
        while (engine.getTransport().positionQ.load() < q)
            for (const auto& e : block())
                all.push_back (e);
        return all;
    }
};

// Track 1: bar 0 holds CC7 100 at its start, pitch bend 2000 and the sustain
// pedal down at quarter 1; bar 2 holds CC7 50 at quarter 9 and the pedal up
// at quarter 10. Track 2: CC7 20 at 0, pressure 90 at quarter 3.
std::vector<ClipSnapshot> chaseSong()
{
    // The fields of a clip are track, start and length in quarters, notes, mute flag and
    // controllers. The second clip starts at quarter 8, so its tick 960 is quarter 8 + 960 / 960 =
    // 9 and its tick 1920 is quarter 10.
    return {
        { 1, 0, 4, { { 60, 0, 960, 100 } }, false, { ccAt (0, 7, 100), bendAt (960, 2000), ccAt (960, 64, 127) } },
        { 1, 8, 4, { { 62, 0, 960, 100 } }, false, { ccAt (960, 7, 50), ccAt (1920, 64, 0) } },
        { 2, 0, 4, { { 64, 0, 960, 100 } }, false, { ccAt (0, 7, 20), pressureAt (2880, 90) } },
    };
}
} // namespace

// Each case routes one window on its own, without an engine or its chasing, so the expected list
// is exactly what falls inside the window, in order. Within one sample the order is note-offs of
// earlier notes, controllers, then note-ons; a zero-length note's note-off still follows its own
// note-on.
TEST (ControllerPlayback, EventsLeaveAtTheirSamples)
{
    // A tick lasts sampleRate * 60 / tempo / 960 samples, and offsets are rounded down. At 140 bpm
    // that is about 21.43 samples: tick 23 falls at 492.86 and goes out at 492, while tick 24
    // falls at 514.3, beyond the 512 samples. The cases at 1024 Hz and 60 bpm make a quarter
    // exactly 1024 samples, so a quarter of a beat is offset 256.
    const RouterCase cases[] = {
        { "120 bpm: ticks 0 and 15 at offsets 0 and 375, on the track's channel",
          { { 3, 4, 4, {}, false, { ccAt (0, 1, 64), bendAt (15, -8192) } } },
          4.0,
          512,
          48000.0,
          120.0,
          { cc (0, 3, 1, 64), bend (375, 3, -8192) } },
        { "140 bpm: tick 23 at offset 492, tick 24 past the window",
          { { 2, 4, 4, {}, false, { pressureAt (23, 127), pressureAt (24, 1) } } },
          4.0,
          512,
          48000.0,
          140.0,
          { pressure (492, 2, 127) } },
        { "44.1 kHz at 97 bpm: tick 500 at offset 14207",
          { { 1, 0, 4, {}, false, { bendAt (500, 8191) } } },
          0.0,
          16384,
          44100.0,
          97.0,
          { bend (14207, 1, 8191) } },
        { "an event before the window is not sent again",
          { { 1, 0, 8, {}, false, { ccAt (0, 11, 5), ccAt (4560, 11, 6) } } },
          4.5,
          512,
          1024.0,
          60.0,
          { cc (256, 1, 11, 6) } },
        { "before the note-on of its sample, after the note-off of an earlier note",
          { { 1, 4, 1, { { 62, 240, 240, 80 } }, false, { bendAt (240, 1000) } }, { 1, 3, 2, { { 60, 0, 1200, 100 } } } },
          4.0,
          1024,
          1024.0,
          60.0,
          { noteOff (256, 1, 60), bend (256, 1, 1000), noteOn (256, 1, 62, 80), noteOff (512, 1, 62) } },
        { "before a note-on of a clip listed earlier, a zero-length note's note-off after",
          { { 2, 4, 1, { { 64, 0, 0, 70 } } }, { 2, 4, 1, {}, false, { ccAt (0, 64, 127) } } },
          4.0,
          64,
          1024.0,
          60.0,
          { cc (0, 2, 64, 127), noteOn (0, 2, 64, 70), noteOff (0, 2, 64) } },
        { "events of one sample in time order, those of one time in arrangement order",
          { { 1, 4, 1, {}, false, { ccAt (0, 7, 2), ccAt (1, 7, 1) } }, { 3, 4, 1, {}, false, { ccAt (0, 7, 3) } } },
          4.0,
          40,
          48.0,
          60.0, // 1 sample = 20 ticks
          { cc (0, 1, 7, 2), cc (0, 3, 7, 3), cc (0, 1, 7, 1) } },
        { "past the clip's end an event plays, as a note does",
          { { 1, 4, 1, { { 60, 0, 1920, 100 } }, false, { ccAt (1440, 1, 9) } } },
          4.0,
          2048,
          1024.0,
          60.0,
          { noteOn (0, 1, 60, 100), cc (1536, 1, 1, 9) } },
        { "a muted clip plays nothing", { { 1, 4, 1, {}, true, { ccAt (0, 1, 9) } } }, 4.0, 64, 1024.0, 60.0, {} },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        EXPECT_EQ (route (c.clips, c.windowStart, c.numSamples, c.sampleRate, c.tempo), c.expected) << caseName (c.name, i);
    }
}

// Played block by block at several tempos and block sizes, each controller
// event lands on the sample of the note-on at its tick, directly before it,
// exactly once.
TEST (ControllerPlayback, BlockByBlockEachEventLandsWithTheNoteAtItsTick)
{
    // The fixed seed gives the same song on each run with a given standard library.
    std::mt19937 rng (7);
    std::uniform_int_distribution<int> tick (0, 8 * 960 - 1), value (0, 127);
    std::vector<ClipSnapshot> clips { { 1, 0, 8, {} }, { 2, 0, 8, {} } };
    // The set also hands the ticks back in ascending order, so the notes and controllers below are
    // appended to each clip in time order.
    std::set<int> ticks; // one event a tick: each is followed by its own note
    while (ticks.size() < 60)
        ticks.insert (tick (rng));
    int n = 0;
    for (const int t : ticks)
    {
        // Alternates between the two tracks, so neighbouring events go out on different channels.
        // The pitches run from 21 to 80 without repeating, which keeps one note from cutting off
        // another of the same pitch.
        auto& clip = clips[(size_t) n % 2];
        ++n;
        clip.notes.push_back ({ 20 + n % 100, t, 5, 100 });
        clip.controls.push_back (ccAt (t, 1, value (rng)));
    }
    struct Case
    {
        double tempo;
        int blockSize;
    };
    // Blocks of 441, 64 and 1001 samples put the block edges at uneven places among the ticks.
    // Even at the fastest tempo, 173 bpm, a tick lasts about 17 samples, so no two controller
    // events share a sample.
    for (const auto& c : { Case { 120.0, 512 }, Case { 97.3, 441 }, Case { 173.0, 64 }, Case { 60.0, 1 + 1000 } })
    {
        SCOPED_TRACE (testing::Message() << c.tempo << " bpm, blocks of " << c.blockSize);
        PlaybackEngine engine;
        engine.attachEditor();
        // The snapshot gets a copy of the clips, as the same song is played again for the next
        // tempo.
        engine.publish (std::make_unique<PlaybackSnapshot> (clips));
        engine.getTransport().playing = true;
        juce::MidiBuffer midi;
        std::vector<Event> all; // with samples from the start
        HostPosition host;      // the own transport takes the host's tempo
        host.bpm = c.tempo;
        // Quarters per sample: 120 bpm gives 2 / 48000.
        const double qps = c.tempo / 60.0 / Rate;
        // Runs until the transport has covered all 8 quarters, so the last possible tick, 7679, is
        // played as well.
        for (int start = 0; start * qps < 8.0; start += c.blockSize)
        {
            midi.clear();
            engine.process (midi, c.blockSize, Rate, host);
            for (auto e : eventsOf (midi))
            {
                // Offsets from the engine count from the start of the block; adding the block's
                // start makes them comparable across the whole run.
                e.sample += start;
                all.push_back (e);
            }
        }

        int controls = 0;
        for (size_t i = 0; i < all.size(); ++i)
        {
            if (!isController (all[i]))
                continue;
            ++controls;
            // The next note-on of this channel is the note made with it.
            ASSERT_LT (i + 1, all.size());
            const auto& next = all[i + 1];
            // The status must be a note-on with the controller's own channel nibble. Any other
            // event between the two, even at the same sample, fails here.
            EXPECT_EQ (next.bytes[0], 0x90 | (all[i].bytes[0] & 0x0f)) << all[i];
            EXPECT_EQ (next.sample, all[i].sample) << all[i];
        }
        // Together with the check of each neighbour this rules out both a lost event and one sent
        // twice at a block edge.
        EXPECT_EQ (controls, 60);
    }
}

// A jump sends the last value before the new position for each lane, channel by channel. Lanes
// with no value there are put to rest only if something had moved them. Values go out even if the
// channel already has them: in the last case CC7 50 and the bend were sent during playback and are
// sent again.
TEST (ControllerPlayback, AJumpChasesEachLaneOfTheTracksOwnClips)
{
    struct Case
    {
        const char* name;
        double playedUntil; // before the seek; negative: nothing played
        double seekTo;
        std::vector<Event> expected; // at the first block's first sample
    };
    // At 9.5, for example, CC7 is 50 from quarter 9, while the pedal is still down from quarter 1
    // because it goes up only at 10. Within a channel the chased values come first, controllers
    // before bend before pressure, and rest values follow.
    const Case cases[] = {
        { "a start inside the first bar", -1.0, 2.0, { cc (0, 1, 7, 100), cc (0, 1, 64, 127), bend (0, 1, 2000), cc (0, 2, 7, 20) } },
        { "into a later clip: what is still in effect from the earlier one",
          -1.0,
          9.5,
          { cc (0, 1, 7, 50), cc (0, 1, 64, 127), bend (0, 1, 2000), cc (0, 2, 7, 20), pressure (0, 2, 90) } },
        { "events at the position itself are the window's: sent once, by it, after the chased ones",
          -1.0,
          1.0,
          { cc (0, 1, 7, 100), cc (0, 2, 7, 20), bend (0, 1, 2000), cc (0, 1, 64, 127) } },
        { "before any value, with nothing sent: nothing to put to rest", -1.0, 0.5, { cc (0, 1, 7, 100), cc (0, 2, 7, 20) } },
        { "back before any value after bend, pedal and pressure moved: each goes to rest",
          3.5,
          0.5,
          { cc (0, 1, 7, 100), bend (0, 1, 0), cc (0, 1, 64, 0), cc (0, 2, 7, 20), pressure (0, 2, 0) } },
        { "after the pedal went up, a rest value is chased as any other",
          10.5,
          10.25,
          { cc (0, 1, 7, 50), cc (0, 1, 64, 0), bend (0, 1, 2000), cc (0, 2, 7, 20), pressure (0, 2, 90) } },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (caseName (c.name, i));
        // A new engine for each case, since what was sent earlier decides which lanes need a rest
        // value.
        Engine e;
        e.publish (chaseSong());
        if (c.playedUntil >= 0.0)
        {
            e.playFrom (0.0);
            e.playUntil (c.playedUntil);
        }
        // In the cases that played first, the transport is still running, so this is a seek during
        // playback rather than a start.
        e.playFrom (c.seekTo);
        const auto events = e.block();
        auto first = controllersOf (events);
        // Keeps the chase and the window's own events at the seek position; anything later in the
        // block is ordinary playback.
        first.erase (std::remove_if (first.begin(), first.end(), [] (const Event& x) { return x.sample != 0; }), first.end());
        EXPECT_EQ (first, c.expected);
    }
}

TEST (ControllerPlayback, LoopJumpsOfOwnTransportAndHostChase)
{
    // The own loop over bar 2 (quarters 8..12): its start gets CC7 100 (from
    // bar 0: the clip's own CC7 comes at quarter 9), the bend and the pedal
    // down as bar 0 left them, though the pedal went up at 10 before the jump.
    Engine own;
    own.publish (chaseSong());
    own.engine.getTransport().setLoop ({ 8, 12, true });
    // The loop end is 0.09 quarter away, which is 2,160 samples or four and a half blocks, so the
    // jump falls inside a block.
    own.playFrom (11.91);
    std::vector<Event> jumped;
    for (int b = 0; b < 20 && jumped.empty(); ++b)
    {
        const auto events = controllersOf (own.block());
        // The first block chases too, at its sample 0, because starting at 11.91 is itself a jump.
        // Asking for a later sample skips it and finds the loop's jump.
        if (!events.empty() && events.front().sample > 0)
            jumped = events;
    }
    ASSERT_FALSE (jumped.empty());
    // Taken from the first event rather than fixed at 240; the expectation then requires the whole
    // chase to share that one sample.
    const int at = jumped.front().sample;
    EXPECT_EQ (
        jumped,
        (std::vector<Event> { cc (at, 1, 7, 100), cc (at, 1, 64, 127), bend (at, 1, 2000), cc (at, 2, 7, 20), pressure (at, 2, 90) }));

    // The host's loop over quarters 1.5..2.5, ending inside a block: at the
    // jump the lanes go where quarter 1.5 has them.
    Engine host;
    host.engine.setHostSync (true);
    host.publish (chaseSong());
    HostPosition position;
    position.isPlaying = true;
    position.bpm = 120.0;
    position.isLooping = true;
    position.loopPointsQ = std::make_pair (1.5, 2.5);
    position.ppqPosition = 2.41; // 0.09 quarter (2,160 samples) before the loop's end
    const auto start = controllersOf (host.block (480, position));
    // The start at 2.41 is chased like a seek; pressure is absent because it first moves at
    // quarter 3.
    EXPECT_EQ (start, (std::vector<Event> { cc (0, 1, 7, 100), cc (0, 1, 64, 127), bend (0, 1, 2000), cc (0, 2, 7, 20) }));
    std::vector<Event> loopBlock;
    for (int b = 1; b <= 5; ++b)
    {
        position.ppqPosition = 2.41 + b * 0.02;
        // Positions run 2.43, 2.45, 2.47, 2.49 and then 2.51, which wraps to 1.51. The block from
        // 2.49 reaches the loop end after 0.01 quarter, 240 samples, and chases there. The next
        // block arrives at 1.51, just where the engine has already got to, so it must not chase
        // again.
        if (*position.ppqPosition >= 2.5)
            *position.ppqPosition -= 1.0; // the host wrapped
        const auto events = controllersOf (host.block (480, position));
        if (!events.empty())
        {
            EXPECT_TRUE (loopBlock.empty()) << "one jump, one chase";
            loopBlock = events;
        }
    }
    ASSERT_FALSE (loopBlock.empty());
    const int loopAt = loopBlock.front().sample;
    // One sample of tolerance, because the position is summed in floating point.
    EXPECT_NEAR (loopAt, 240, 1); // where the loop's end falls in its block
    EXPECT_EQ (loopBlock,
               (std::vector<Event> { cc (loopAt, 1, 7, 100), cc (loopAt, 1, 64, 127), bend (loopAt, 1, 2000), cc (loopAt, 2, 7, 20) }));

    // A host seek is a jump too.
    position.isLooping = false;
    // The last block began at 1.51, so a host rolling on would report 1.53; 9.5 breaks that run.
    position.ppqPosition = 9.5;
    EXPECT_EQ (controllersOf (host.block (480, position)),
               (std::vector<Event> { cc (0, 1, 7, 50), cc (0, 1, 64, 127), bend (0, 1, 2000), cc (0, 2, 7, 20), pressure (0, 2, 90) }));
}

// Only bend, pedal and pressure have a rest value; CC7 keeps whatever it was last sent. A lane
// that never moved or is already at rest gets nothing, so what is expected depends on how far the
// song was played.
TEST (ControllerPlayback, StopsAndSilencedTracksPutTheLanesToRest)
{
    struct Case
    {
        const char* name;
        double playUntil;
        std::function<void (Engine&)> interrupt;
        std::vector<Event> expected; // the controllers of the next block
        bool followingHost = false;  // played by a host's transport rather than the own one
    };
    // Neither stop sends anything itself. The flag is read by the next block, and that block
    // carries the rest values.
    const auto stopOwn = [] (Engine& e) { e.engine.getTransport().playing = false; };
    const auto stopHost = [] (Engine& e) { e.hostTransport->isPlaying = false; };
    const Case cases[] = {
        { "a stop before anything moved sends nothing", 0.5, stopOwn, {} },
        { "a stop before the pressure moved: the bend to the centre and the pedal up, the others stay",
          2.5,
          stopOwn,
          { bend (0, 1, 0), cc (0, 1, 64, 0) } },
        { "a stop: the bend to the centre, the pedal up and the pressure off, CC7 stays",
          3.5,
          stopOwn,
          { bend (0, 1, 0), cc (0, 1, 64, 0), pressure (0, 2, 0) } },
        { "a stop after the pedal went up: the bend and the pressure", 10.5, stopOwn, { bend (0, 1, 0), pressure (0, 2, 0) } },
        { "the window closes", 3.5, [] (Engine& e) { e.engine.detachEditor(); }, { bend (0, 1, 0), cc (0, 1, 64, 0), pressure (0, 2, 0) } },
        { "the host stops", 3.5, stopHost, { bend (0, 1, 0), cc (0, 1, 64, 0), pressure (0, 2, 0) }, true },
        { "track 1 muted while playing: its bend and pedal go to rest",
          3.5,
          [] (Engine& e)
          {
              // The flag is followed by publishing the same song, so the mute is the only
              // difference between the snapshots. Channel 2 gets nothing because its track still
              // sounds.
              e.tracks[0].muted = true;
              e.publish (chaseSong());
          },
          { bend (0, 1, 0), cc (0, 1, 64, 0) } },
        { "track 1 soloed: track 2 is silenced, its pressure goes to rest",
          3.5,
          [] (Engine& e)
          {
              e.tracks[0].soloed = true;
              e.publish (chaseSong());
          },
          { pressure (0, 2, 0) } },
        { "an edit that leaves a channel's controllers alone sends nothing",
          3.5,
          [] (Engine& e)
          {
              auto song = chaseSong();
              // The added note lies at tick 100, long past at quarter 3.5. The snapshot is new but
              // the controllers are the same, so no lane may be sent again.
              song[0].notes.push_back ({ 70, 100, 100, 100 });
              e.publish (song);
          },
          {} },
    };
    for (size_t i = 0; i < std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (caseName (c.name, i));
        Engine e;
        e.publish (chaseSong());
        if (c.followingHost)
            e.followHostFrom (0.0);
        else
            e.playFrom (0.0);
        // Under a host this still polls the engine's own transport, whose position follows the
        // host.
        e.playUntil (c.playUntil);
        c.interrupt (e);
        const auto events = e.block();
        // Sample 0 in the expected events means the lanes are released at the very start of the
        // block after the interruption.
        EXPECT_EQ (controllersOf (events), c.expected);
        // Rest values go with the note-offs, and only once.
        EXPECT_EQ (controllersOf (e.block()), std::vector<Event> {});
    }
}

TEST (ControllerPlayback, ATrackBecomingAudibleIsChasedWhereThePlayheadIs)
{
    Engine e;
    e.tracks[0].muted = true;
    e.publish (chaseSong());
    e.playFrom (0.0);
    const auto start = controllersOf (e.playUntil (3.5));
    // Compares the whole status byte, so only channel 1 is counted; track 2's CC7 has status 0xb1
    // and is free to play.
    EXPECT_EQ (std::count_if (start.begin(), start.end(), [] (const Event& x) { return x.bytes[0] == 0xb0 || x.bytes[0] == 0xe0; }), 0);

    // Unmuted at 3.5: channel 1 takes the values of quarter 3.5 at once.
    e.tracks[0].muted = false;
    e.publish (chaseSong());
    // Channel 2 already holds its values and is not sent them again, unlike at a jump, where each
    // channel is chased.
    EXPECT_EQ (controllersOf (e.block()), (std::vector<Event> { cc (0, 1, 7, 100), cc (0, 1, 64, 127), bend (0, 1, 2000) }));

    // A clip with a controller added under the playhead on track 3.
    auto song = chaseSong();
    // The clip covers quarters 2 to 6 and its event lies at quarter 2, already behind the
    // playhead, so only a chase can deliver it. Channels 1 and 2 stay quiet.
    song.push_back ({ 3, 2, 4, {}, false, { ccAt (0, 10, 33) } });
    e.publish (song);
    EXPECT_EQ (controllersOf (e.block()), (std::vector<Event> { cc (0, 3, 10, 33) }));
}

// Exercises the bookkeeping without an engine. Controllers use their number as lane, while bend
// and pressure have lanes of their own.
TEST (ControllerPlayback, ChaseTrackerKnowsWhatEachLaneWasSent)
{
    ControllerChase chase;
    EXPECT_EQ (chase.lastSentOf (3, 7), ControllerChase::NeverSent);
    EXPECT_FALSE (chase.anyNotAtRest());
    chase.sent (3, 7, 99);
    EXPECT_EQ (chase.lastSentOf (3, 7), 99);
    EXPECT_FALSE (chase.anyNotAtRest()); // CC7 has no rest value
    // Bend is stored signed, so rest is 0 and a single step to either side counts as moved.
    chase.sent (3, ControlEvent::PitchBendLane, -1);
    EXPECT_TRUE (chase.anyNotAtRest());
    chase.sent (3, ControlEvent::PitchBendLane, 0);
    EXPECT_FALSE (chase.anyNotAtRest());

    juce::MidiBuffer midi;
    // A pedal value of 1 is enough to need a rest: any value but 0 counts.
    chase.sent (16, ControlEvent::SustainController, 1);
    chase.sent (16, ControlEvent::PressureLane, 5);
    // The second argument is the sample the events are written at. Channel 3 gets nothing: its
    // bend is back at 0 and its CC7 has no rest. The lanes written are then recorded as resting,
    // which is why a second call would have nothing to send.
    chase.rest (midi, 7);
    EXPECT_EQ (eventsOf (midi), (std::vector<Event> { cc (7, 16, 64, 0), pressure (7, 16, 0) }));
    EXPECT_FALSE (chase.anyNotAtRest());
}

// The snapshot built from the last one (an edit) indexes controller events
// exactly as one built from scratch, and keeps the chase table while the
// controllers stay as they were.
TEST (ControllerPlayback, SnapshotsBuiltFromThePreviousOneIndexControllersAsFromScratch)
{
    std::mt19937 rng (11);
    std::uniform_int_distribution<int> tick (0, 4 * 960 - 1), value (0, 127), lane (0, 3);
    std::vector<ClipRecord> clips;
    for (int c = 0; c < 24; ++c)
    {
        // Six rows of four clips: tracks 1 to 4 side by side, each row 4 quarters after the last.
        // Clip 5, for example, is on track 2 at quarter 4.
        ClipRecord clip { c % 4 + 1, (c / 4) * 4, 4, { { 60, tick (rng), 100, 100 } } };
        // Integer division snaps ticks down to multiples of 240, so 1000 becomes 960. That leaves
        // 16 possible ticks for 20 events, so each clip has ties of its own too.
        for (int i = 0; i < 20; ++i)
            clip.controls.push_back (ccAt (tick (rng) / 240 * 240, lane (rng), value (rng))); // ties across clips
        // The sort must be stable: events at one tick keep the order they were added in, and the
        // last of them decides the value chased.
        std::stable_sort (clip.controls.begin(), clip.controls.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
        clips.push_back (clip);
    }
    const auto viewsOf = [] (const std::vector<ClipRecord>& cs)
    {
        auto views = clipViewsOf (cs);
        for (size_t i = 0; i < views.size(); ++i)
        {
            // Ids follow the position in the list, so inserting or removing a clip shifts the ids
            // of those behind it.
            views[i].id = i + 1;
            views[i].audible = !views[i].muted;
        }
        return views;
    };
    const auto sameControls = [] (const PlaybackSnapshot& a, const PlaybackSnapshot& b)
    {
        // Order counts as well as content, as events are compared pairwise. Times must match
        // exactly, with no tolerance, since both ways of indexing should do the same arithmetic.
        const auto x = a.getControls(), y = b.getControls();
        if (x.size() != y.size())
            return false;
        for (size_t i = 0; i < x.size(); ++i)
            if (!juce::exactlyEqual (x[i].timeQ, y[i].timeQ) || x[i].clipIndex != y[i].clipIndex ||
                x[i].controlIndex != y[i].controlIndex || x[i].value != y[i].value || x[i].lane != y[i].lane ||
                std::memcmp (x[i].bytes, y[i].bytes, 3) != 0)
                return false;
        // The signatures are compared for all 16 channels, including those no clip uses.
        for (int c = 1; c <= 16; ++c)
            if (a.chaseSignatureOf (c) != b.chaseSignatureOf (c))
                return false;
        return true;
    };

    PlaybackSnapshotBuilder builder;
    // With no previous snapshot there is nothing to build on; this one is the base for the first
    // edit.
    auto previous = builder.build (viewsOf (clips), nullptr);

    struct Edit
    {
        const char* name;
        std::function<void (std::vector<ClipRecord>&)> apply;
        bool keepsChaseTable;
    };
    // Edits pile up on the same clips, so each one starts from the result of those before it and
    // the indices count the clip inserted by the second. Flipping the lowest bit of a value is
    // sure to change it and keeps it within 0 to 127.
    const Edit edits[] = {
        { "a note moved", [] (auto& cs) { cs[5].notes[0].startTick += 10; }, true },
        { "a clip without controllers added",
          [] (auto& cs) {
              cs.insert (cs.begin() + 3, ClipRecord { 2, 100, 4, {} });
          },
          true },
        { "a controller's value changed", [] (auto& cs) { cs[7].controls[3].value ^= 1; }, false },
        { "a clip moved", [] (auto& cs) { cs[9].startQ = 120; }, false },
        { "a clip removed", [] (auto& cs) { cs.erase (cs.begin() + 12); }, false },
        { "a clip muted", [] (auto& cs) { cs[2].muted = true; }, false },
    };
    for (const auto& edit : edits)
    {
        SCOPED_TRACE (edit.name);
        edit.apply (clips);
        auto next = builder.build (viewsOf (clips), previous.get());
        // Built from the clips the new snapshot itself holds, so any difference lies in the
        // indexing and not in the input.
        const PlaybackSnapshot scratch (next->getClips());
        EXPECT_TRUE (sameControls (*next, scratch));
        // Checked in both directions: a table replaced after a mere note edit fails, and so does
        // one kept after the controllers changed.
        EXPECT_EQ (next->getChaseTable() == previous->getChaseTable(), edit.keepsChaseTable);
        // Replaced only now, because the build and the comparison above still read the previous
        // snapshot.
        previous = std::move (next);
    }
}
