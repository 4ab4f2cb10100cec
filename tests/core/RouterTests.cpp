/*
 * Checks MIDI block routing in two ways: against hand-written event lists and against
 * referenceRouteBlock, a second router fed the same clips. The table cases pass through route(),
 * which builds a snapshot and routes one block, and then through the reference, so a wrong
 * expectation shows up as well as a wrong router. The random tests build clips with
 * randomArrangement, index them once in a PlaybackSnapshot and compare both outputs window by
 * window. Comparisons go through eventsOf, so the order of events at one offset counts as much as
 * their bytes.
 */
#include "RouteOnce.h"
#include "TestHelpers.h"
#include "engine/MidiRouting.h"
#include "engine/PlaybackSnapshot.h"

#include <gtest/gtest.h>

#include <random>

using namespace brevora;
using namespace brevora::test;

namespace
{

// Each clip reads track, start quarter, length in quarters, then notes as pitch, start tick,
// length in ticks and velocity, with 960 ticks to a quarter. Offsets are rounded down: at 140 bpm
// and 48 kHz a quarter is about 20,571.4 samples, so tick 23 falls at 492.86 and is expected at
// 492, while tick 24 falls at 514.3, past a block of 512.
const RouterCase routerCases[] = {
    { "120 bpm: ticks 0 and 15 at offsets 0 and 375",
      { { 1, 4, 4, { { 60, 0, 960, 100 }, { 62, 15, 960, 90 } } } },
      4.0,
      512,
      48000.0,
      120.0,
      { noteOn (0, 1, 60, 100), noteOn (375, 1, 62, 90) } },
    { "140 bpm: tick 23 at offset 492", { { 2, 4, 4, { { 64, 23, 960, 80 } } } }, 4.0, 512, 48000.0, 140.0, { noteOn (492, 2, 64, 80) } },
    { "140 bpm: tick 24 lies past the window end", { { 2, 4, 4, { { 64, 24, 960, 80 } } } }, 4.0, 512, 48000.0, 140.0, {} },
    // 60 bpm at 1024 Hz: a quarter is exactly 1024 samples, 512 samples half a quarter.
    { "note ending exactly at the window end has no note-off here",
      { { 1, 4, 4, { { 60, 0, 480, 100 } } } },
      4.0,
      512,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 100) } },
    { "the next window sends it at offset 0", { { 1, 4, 4, { { 60, 0, 480, 100 } } } }, 4.5, 512, 1024.0, 60.0, { noteOff (0, 1, 60) } },
    { "note starting before the window sends only its note-off",
      { { 1, 0, 8, { { 60, 0, 4560, 100 } } } },
      4.5,
      512,
      1024.0,
      60.0,
      { noteOff (256, 1, 60) } },
    { "note covering the whole window sends nothing", { { 1, 0, 8, { { 60, 0, 7680, 100 } } } }, 4.0, 512, 1024.0, 60.0, {} },
    { "zero-length note: note-on then note-off at one offset",
      { { 1, 4, 4, { { 60, 96, 0, 100 } } } },
      4.0,
      512,
      1024.0,
      60.0,
      { noteOn (102, 1, 60, 100), noteOff (102, 1, 60) } },
    { "same pitch back to back: order of the notes in the clip",
      { { 1, 4, 4, { { 60, 0, 240, 100 }, { 60, 240, 240, 90 } } } },
      4.0,
      512,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 100), noteOff (256, 1, 60), noteOn (256, 1, 60, 90) } },
    { "same pitch back to back, later note listed first: the earlier note still ends first",
      { { 1, 4, 4, { { 60, 240, 240, 90 }, { 60, 0, 240, 100 } } } },
      4.0,
      1024,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 100), noteOff (256, 1, 60), noteOn (256, 1, 60, 90), noteOff (512, 1, 60) } },
    { "same pitch in touching clips, the later clip listed first",
      { { 1, 5, 1, { { 60, 0, 480, 90 } } }, { 1, 4, 1, { { 60, 0, 960, 100 } } } },
      4.0,
      2048,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 100), noteOff (1024, 1, 60), noteOn (1024, 1, 60, 90), noteOff (1536, 1, 60) } },
    { "a note-off of an earlier note goes before a note-on listed before it, a zero-length note's after",
      { { 2, 4, 1, { { 64, 240, 0, 70 }, { 62, 240, 240, 80 } } }, { 2, 3, 2, { { 60, 0, 1200, 100 } } } },
      4.0,
      1024,
      1024.0,
      60.0,
      { noteOff (256, 2, 60), noteOn (256, 2, 64, 70), noteOn (256, 2, 62, 80), noteOff (256, 2, 64), noteOff (512, 2, 62) } },
    { "equal offsets: clips in arrangement order",
      { { 3, 4, 1, { { 70, 0, 960, 1 } } }, { 1, 4, 1, { { 50, 0, 960, 2 } } } },
      4.0,
      64,
      1024.0,
      60.0,
      { noteOn (0, 3, 70, 1), noteOn (0, 1, 50, 2) } },
    { "different times in one sample keep arrangement order",
      { { 1, 4, 1, { { 70, 1, 960, 1 }, { 50, 0, 960, 2 } } } },
      4.0,
      40,
      48.0,
      60.0, // 1 sample = 20 ticks
      { noteOn (0, 1, 70, 1), noteOn (0, 1, 50, 2) } },
    { "tracks 0 and 17 play on channel 1, track 16 on 16",
      { { 0, 4, 1, { { 60, 0, 960, 100 } } }, { 17, 4, 1, { { 61, 0, 960, 100 } } }, { 16, 4, 1, { { 62, 0, 960, 100 } } } },
      4.0,
      64,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 100), noteOn (0, 1, 61, 100), noteOn (0, 16, 62, 100) } },
    { "velocity 0 sends a note-on of velocity 0; above 127 is kept to 127",
      { { 1, 4, 1, { { 60, 0, 960, 0 }, { 61, 0, 960, 300 } } } },
      4.0,
      64,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 0), noteOn (0, 1, 61, 44) } }, // 300 as an 8-bit value is 44
    { "a clip shortened below its notes still plays them",
      { { 1, 4, 1, { { 60, 1920, 960, 100 } } } },
      6.0,
      2048,
      1024.0,
      60.0,
      { noteOn (0, 1, 60, 100), noteOff (1024, 1, 60) } },
    { "an empty block sends nothing", { { 1, 4, 1, { { 60, 0, 0, 100 } } } }, 4.0, 0, 1024.0, 60.0, {} },
    { "a tempo of 0 gives an empty window", { { 1, 4, 1, { { 60, 0, 0, 100 } } } }, 4.0, 512, 1024.0, 0.0, {} },
    { "negative length inside the window: note-off first, then note-on",
      { { 1, 4, 4, { { 60, 480, -240, 100 } } } },
      4.0,
      1024,
      1024.0,
      60.0,
      { noteOff (256, 1, 60), noteOn (512, 1, 60, 100) } },
    { "negative length reaching before the window: nothing", { { 1, 4, 4, { { 60, 480, -960, 100 } } } }, 4.25, 1024, 1024.0, 60.0, {} },
};

// Empty because a case needs no set-up; the type exists to give TEST_P its parameter and the suite
// its name.
class RouterTable : public ::testing::TestWithParam<RouterCase>
{
};
} // namespace

TEST_P (RouterTable, SendsTheEventsOfTheWindow)
{
    const auto& c = GetParam();
    // EXPECT rather than ASSERT, so a failure here still lets the reference be compared below and
    // shows which of the two disagrees with the table.
    EXPECT_EQ (route (c.clips, c.windowStart, c.numSamples, c.sampleRate, c.tempo), c.expected) << c.name;

    // The plain rule agrees on every case of the table.
    juce::MidiBuffer reference;
    // The same formula as in route(), so both routers see an identical window. With 512 samples at
    // 60 bpm and 1024 Hz it adds 0.5 quarter; with 0 samples or a tempo of 0 it adds nothing and
    // the window is empty.
    const double windowEnd = c.windowStart + c.numSamples * (c.tempo / 60.0 / c.sampleRate);
    referenceRouteBlock (reference, c.windowStart, windowEnd, c.numSamples, c.sampleRate, c.tempo, &c.clips);
    EXPECT_EQ (eventsOf (reference), c.expected) << c.name;
}

// The case names hold spaces and punctuation, which GoogleTest does not accept in test names, so
// each goes through caseName along with its index.
INSTANTIATE_TEST_SUITE_P (Router,
                          RouterTable,
                          ::testing::ValuesIn (routerCases),
                          [] (const auto& tableCase) { return brevora::test::caseName (tableCase.param.name, tableCase.index); });

TEST (Router, WindowBoundsAreHalfOpen)
{
    // At 120 bpm and 48 kHz a block of 512 samples from quarter 4 ends at 4.0213333.
    const double qps = 120.0 / 60.0 / 48000.0;
    // 512 samples of 24,000 to the quarter are 0.0213333 quarter; the tolerance covers the rounded
    // literal.
    EXPECT_NEAR (4.0 + 512 * qps, 4.0213333, 1e-7);

    // Routing the same window twice adds its events twice: the router keeps nothing.
    const PlaybackSnapshot snapshot ({ { 1, 4, 4, { { 60, 0, 960, 100 } } } });
    juce::MidiBuffer midi;
    MidiRouting router;
    // The note lasts until quarter 5, far past this window, so each call adds one note-on and no
    // note-off.
    router.routeBlock (midi, 4.0, 4.0 + 512 * qps, 512, 48000.0, 120.0, &snapshot);
    router.routeBlock (midi, 4.0, 4.0 + 512 * qps, 512, 48000.0, 120.0, &snapshot);
    EXPECT_EQ (eventsOf (midi), (std::vector<Event> { noteOn (0, 1, 60, 100), noteOn (0, 1, 60, 100) }));

    // Events already in the buffer keep their place: ours go before a later
    // one and after one at the same offset.
    juce::MidiBuffer mixed;
    // Added later offset first: the buffer sorts by sample position and puts an event after those
    // already at the same offset, which is the order checked below.
    mixed.addEvent (juce::MidiMessage::controllerEvent (5, 1, 2), 400);
    mixed.addEvent (juce::MidiMessage::controllerEvent (5, 1, 1), 0);
    router.routeBlock (mixed, 4.0, 4.0 + 512 * qps, 512, 48000.0, 120.0, &snapshot);
    const auto mixedEvents = eventsOf (mixed);
    // Must stop the test on failure, as the lines below index three elements.
    ASSERT_EQ (mixedEvents.size(), 3u);
    EXPECT_EQ (mixedEvents[0].bytes[2], 1);
    EXPECT_EQ (mixedEvents[1], noteOn (0, 1, 60, 100));
    EXPECT_EQ (mixedEvents[2].sample, 400);

    // No snapshot: nothing.
    juce::MidiBuffer empty;
    // The window is 100 quarters wide, so the empty result comes from the null snapshot and not
    // from a window too short to hold events.
    router.routeBlock (empty, 0.0, 100.0, 512, 48000.0, 120.0, nullptr);
    EXPECT_TRUE (empty.isEmpty());
}

namespace
{
// Draws everything from the caller's generator and advances it, so adding, removing or reordering
// a draw changes every later arrangement and block size of the same test.
std::vector<ClipSnapshot> randomArrangement (std::mt19937& rng, int numClips, int maxNotes)
{
    // The ranges go past ordinary values on purpose: tracks below 1 and above 16, and clip lengths
    // of 0 and -1.
    std::uniform_int_distribution<int> track (-1, 20), start (0, 131), length (-1, 16), notes (0, maxNotes);
    // Notes may start before their clip, end before they start, or have pitches and velocities
    // above 127. The latest start is quarter 131 + 16 = 147, so a run to quarter 150 passes every
    // note-on.
    std::uniform_int_distribution<int> tick (-600, 16 * 960), noteLength (-200, 4 * 960), pitch (0, 140), velocity (-5, 300);
    std::uniform_int_distribution<int> coarse (0, 3);

    std::vector<ClipSnapshot> clips;
    for (int c = 0; c < numClips; ++c)
    {
        ClipSnapshot clip { track (rng), start (rng), length (rng), {} };
        const int n = notes (rng);
        for (int i = 0; i < n; ++i)
        {
            // Many notes on the grid so that events share times and samples.
            auto t = tick (rng);
            auto len = noteLength (rng);
            // True for three draws in four; the remaining notes keep their raw ticks, and only
            // those can keep a negative length.
            if (coarse (rng) != 0)
            {
                // Integer division rounds towards zero: tick 700 becomes 480, -600 becomes -480
                // and -100 becomes 0.
                t = (t / 240) * 240;
                // Lengths under 240, negative ones included, become 0, which supplies many
                // zero-length notes.
                len = std::max (0, (len / 240) * 240);
            }
            clip.notes.push_back ({ pitch (rng), t, len, velocity (rng) });
        }
        clips.push_back (std::move (clip));
    }
    return clips;
}
} // namespace

TEST (Router, IndexedRouterMatchesThePlainRuleOverContinuousPlayback)
{
    // A fixed seed makes a failing round repeat on the next run with the same standard library.
    std::mt19937 rng (20261215);
    const double sampleRates[] = { 44100.0, 48000.0, 96000.0, 1024.0 };
    const double tempos[] = { 60.0, 90.0, 120.0, 140.0, 173.5, 300.0 };
    std::uniform_int_distribution<int> blockSize (0, 2048);

    for (int round = 0; round < 40; ++round)
    {
        // One to twelve clips of up to 40 notes each, so small and crowded arrangements both
        // occur.
        const auto clips = randomArrangement (rng, 1 + round % 12, 40);
        const PlaybackSnapshot snapshot (clips);
        const double sampleRate = sampleRates[(size_t) round % 4];
        const double tempo = tempos[(size_t) round % 6];
        const double qps = tempo / 60.0 / sampleRate;
        // One router serves the whole round, so anything it wrongly carried from block to block
        // would show as a difference.
        MidiRouting router;

        // Every fifth round starts a quarter early, which takes in notes placed before quarter 0;
        // the earliest possible is tick -600, or quarter -0.625.
        double windowStart = (round % 5 == 0) ? -1.0 : 0.0;
        while (windowStart < 150.0)
        {
            // May be 0, which leaves the window where it is until a later draw moves it on. At
            // 1024 Hz and 300 bpm, 2048 samples span 10 quarters, so one block can hold whole
            // notes.
            const int numSamples = blockSize (rng);
            const double windowEnd = windowStart + numSamples * qps;

            juce::MidiBuffer ours, reference;
            router.routeBlock (ours, windowStart, windowEnd, numSamples, sampleRate, tempo, &snapshot);
            referenceRouteBlock (reference, windowStart, windowEnd, numSamples, sampleRate, tempo, &clips);
            ASSERT_EQ (eventsOf (ours), eventsOf (reference)) << "round " << round << " window " << windowStart;

            // Reuses the very same double as the next start, so neighbouring windows neither
            // overlap nor leave a gap in which an event could be doubled or lost.
            windowStart = windowEnd;
        }
    }
}

TEST (Router, IndexedRouterMatchesThePlainRuleOnArbitraryWindows)
{
    std::mt19937 rng (7);
    // Starts reach back to quarter -2, before any note. Every third one is rounded down to a
    // multiple of 0.25 quarter, or 240 ticks, the grid most random notes start on, so the
    // inclusive lower bound is hit exactly.
    std::uniform_real_distribution<double> start (-2.0, 150.0);
    std::uniform_int_distribution<int> blockSize (0, 4096);

    const auto clips = randomArrangement (rng, 30, 60);
    const PlaybackSnapshot snapshot (clips);
    // Shared by all windows although they jump back and forth, so a result that depended on the
    // previous window would differ from the reference.
    MidiRouting router;

    for (int i = 0; i < 3000; ++i)
    {
        const double sampleRate = 48000.0, tempo = 97.0;
        const int numSamples = blockSize (rng);
        // Windows starting on exact note times as well as anywhere.
        const double windowStart = (i % 3 == 0) ? std::floor (start (rng) * 4.0) / 4.0 : start (rng);
        // At most 4096 samples, about 0.138 quarter at this tempo, so many notes begin before a
        // window or end after it.
        const double windowEnd = windowStart + numSamples * (tempo / 60.0 / sampleRate);

        juce::MidiBuffer ours, reference;
        router.routeBlock (ours, windowStart, windowEnd, numSamples, sampleRate, tempo, &snapshot);
        referenceRouteBlock (reference, windowStart, windowEnd, numSamples, sampleRate, tempo, &clips);
        // Stops at the first difference; the printed start helps to find the window again.
        ASSERT_EQ (eventsOf (ours), eventsOf (reference)) << "window " << windowStart;
    }
}
