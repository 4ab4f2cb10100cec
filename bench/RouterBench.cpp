// Per-block cost of the router: our time-indexed snapshot against the plain
// rule that looks at every note in every block. 512-sample blocks at 48 kHz,
// 120 bpm, played continuously through the 132-quarter timeline.
#include "BenchSupport.h"
#include "TestHelpers.h"
#include "engine/ControllerChase.h"
#include "engine/MidiRouting.h"
#include "engine/PlaybackEngine.h"
#include "engine/PlaybackSnapshot.h"

#include <array>
#include <random>

using namespace brevora;

namespace
{
constexpr double SampleRate = 48000.0;
constexpr double Tempo = 120.0;
constexpr int BlockSize = 512;

const std::vector<ClipSnapshot>& arrangement (int numNotes)
{
    static std::map<int, std::vector<ClipSnapshot>> cache;
    auto& clips = cache[numNotes];
    if (!clips.empty())
        return clips;

    // 16 tracks of 4-quarter clips filling the timeline, notes spread evenly.
    std::mt19937 rng (123);
    std::uniform_int_distribution<int> tick (0, 4 * 960 - 1), length (60, 960), pitch (24, 100);
    const int numClips = 16 * 33;
    for (int c = 0; c < numClips; ++c)
        clips.push_back ({ c % 16 + 1, (c / 16) * 4, 4, {} });
    for (int n = 0; n < numNotes; ++n)
        clips[(size_t) (n % numClips)].notes.push_back ({ pitch (rng), tick (rng), length (rng), 100 });
    return clips;
}

// The same arrangement with controller events spread as evenly over its
// clips: a few lanes a track, as a song's modulation, expression, pedal,
// bend and pressure curves are.
const std::vector<ClipSnapshot>& arrangementWithControls (int numNotes, int numControls)
{
    static std::map<std::pair<int, int>, std::vector<ClipSnapshot>> cache;
    auto& clips = cache[{ numNotes, numControls }];
    if (!clips.empty())
        return clips;

    clips = arrangement (numNotes);
    std::mt19937 rng (321);
    std::uniform_int_distribution<int> tick (0, 4 * 960 - 1), lane (0, 5), value (0, 127);
    for (int n = 0; n < numControls; ++n)
    {
        const auto l = lane (rng);
        const auto type = l == 4 ? ControlType::pitchBend : l == 5 ? ControlType::channelPressure : ControlType::controlChange;
        const int numbers[] = { 1, 7, 11, 64 };
        clips[(size_t) n % clips.size()].controls.push_back ({ tick (rng), type, l < 4 ? numbers[l] : 0, value (rng) * (l == 4 ? 64 : 1) });
    }
    for (auto& clip : clips)
        std::stable_sort (clip.controls.begin(), clip.controls.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    return clips;
}

template <typename RouteFn>
void playThrough (benchmark::State& state, RouteFn&& route)
{
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    const double qps = Tempo / 60.0 / SampleRate;
    double windowStart = 0.0;
    int64_t events = 0;

    for (auto _ : state)
    {
        midi.clear();
        const double windowEnd = windowStart + BlockSize * qps;
        route (midi, windowStart, windowEnd);
        events += midi.getNumEvents();
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        windowStart = windowEnd >= 132.0 ? 0.0 : windowEnd;
    }
    state.counters["events/block"] = benchmark::Counter ((double) events / (double) state.iterations());
}

void BM_Router_Reference (benchmark::State& state)
{
    const auto& clips = arrangement ((int) state.range (0));
    playThrough (state,
                 [&] (juce::MidiBuffer& midi, double start, double end)
                 { brevora::test::referenceRouteBlock (midi, start, end, BlockSize, SampleRate, Tempo, &clips); });
}

void BM_Router_Ours (benchmark::State& state)
{
    const PlaybackSnapshot snapshot (arrangement ((int) state.range (0)));
    MidiRouting router;
    playThrough (state,
                 [&] (juce::MidiBuffer& midi, double start, double end)
                 { router.routeBlock (midi, start, end, BlockSize, SampleRate, Tempo, &snapshot); });
}

// A whole block with Sync on: the engine follows a host's musical position,
// continuously, or with the host's loop ending inside every block (the block
// split at the loop point, the sounding notes ended there).
void hostSyncBlocks (benchmark::State& state, bool loopEveryBlock)
{
    PlaybackEngine engine;
    engine.setHostSync (true);
    engine.publish (std::make_unique<PlaybackSnapshot> (arrangement ((int) state.range (0))));

    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    const double blockQ = BlockSize * Tempo / 60.0 / SampleRate;
    HostPosition host;
    host.isPlaying = true;
    host.bpm = Tempo;
    double ppq = 0.0, loopStart = 0.0;
    int64_t events = 0;

    for (auto _ : state)
    {
        // A loop of 0.6 blocks that moves along the song, so that every block
        // sees fresh notes.
        host.ppqPosition = ppq;
        host.isLooping = loopEveryBlock;
        host.loopPointsQ = std::make_pair (loopStart, loopStart + 0.6 * blockQ);
        midi.clear();
        engine.process (midi, BlockSize, SampleRate, host);
        events += midi.getNumEvents();
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());

        ppq += blockQ;
        if (loopEveryBlock)
        {
            ppq = loopStart + (ppq - (loopStart + 0.6 * blockQ)); // the host wraps
            loopStart = ppq + 0.2 * blockQ;
        }
        if (ppq >= 130.0 || loopStart >= 130.0)
            ppq = loopStart = 0.0;
    }
    state.counters["events/block"] = benchmark::Counter ((double) events / (double) state.iterations());
}

void BM_HostSync_Plain (benchmark::State& state) { hostSyncBlocks (state, false); }
void BM_HostSync_LoopEveryBlock (benchmark::State& state) { hostSyncBlocks (state, true); }

// The own transport's block that holds a loop jump (half way through: the
// sounding notes end there, the loop's start plays on) against the same
// block played plainly. Each block lies at the next bar line of the song, so
// that every block sees fresh notes; both start with the same seek.
void ownLoopBlocks (benchmark::State& state, bool jump)
{
    PlaybackEngine engine;
    engine.attachEditor();
    engine.publish (std::make_unique<PlaybackSnapshot> (arrangement ((int) state.range (0))));
    auto& transport = engine.getTransport();
    transport.playing = true;

    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    const double blockQ = BlockSize * Tempo / 60.0 / SampleRate;
    int bar = 0;
    int64_t events = 0;
    for (auto _ : state)
    {
        transport.setLoop ({ bar * 4, bar * 4 + 4, jump });
        transport.positionQ = bar * 4 + 4 - 0.5 * blockQ;
        midi.clear();
        engine.process (midi, BlockSize, SampleRate, std::nullopt);
        events += midi.getNumEvents();
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
        bar = (bar + 1) % 32;
    }
    state.counters["events/block"] = benchmark::Counter ((double) events / (double) state.iterations());
}

void BM_OwnLoop_Plain (benchmark::State& state) { ownLoopBlocks (state, false); }
void BM_OwnLoop_Jump (benchmark::State& state) { ownLoopBlocks (state, true); }

// The router with as many controller events as notes. The reference is the
// plain rule for the notes plus a look at every controller event in every block.
void BM_RouterControls_Reference (benchmark::State& state)
{
    const auto& clips = arrangementWithControls ((int) state.range (0), (int) state.range (0));
    const double qps = Tempo / 60.0 / SampleRate;
    playThrough (state,
                 [&] (juce::MidiBuffer& midi, double start, double end)
                 {
                     brevora::test::referenceRouteBlock (midi, start, end, BlockSize, SampleRate, Tempo, &clips);
                     for (const auto& clip : clips)
                         for (const auto& e : clip.controls)
                         {
                             const double t = clip.startQ + e.tick / 960.0;
                             if (t >= start && t < end)
                             {
                                 uint8_t bytes[3];
                                 int size = 0;
                                 e.toBytes (channelForTrack (clip.track), bytes, size);
                                 midi.addEvent (bytes, size, (int) ((t - start) / qps));
                             }
                         }
                 });
}

void BM_RouterControls_Ours (benchmark::State& state)
{
    const PlaybackSnapshot snapshot (arrangementWithControls ((int) state.range (0), (int) state.range (0)));
    MidiRouting router;
    playThrough (state,
                 [&] (juce::MidiBuffer& midi, double start, double end)
                 { router.routeBlock (midi, start, end, BlockSize, SampleRate, Tempo, &snapshot); });
}

// A chase at a seek: every lane of every channel set as the song has it at a
// new position. The reference scans every controller event before it.
std::vector<double> seekPositions()
{
    std::mt19937 rng (99);
    std::uniform_real_distribution<double> at (0.0, 132.0);
    std::vector<double> positions (1024);
    for (auto& p : positions)
        p = at (rng);
    return positions;
}

void BM_Chase_Reference (benchmark::State& state)
{
    const PlaybackSnapshot snapshot (arrangementWithControls ((int) state.range (0), (int) state.range (0)));
    const auto positions = seekPositions();
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    size_t i = 0;
    for (auto _ : state)
    {
        midi.clear();
        const double position = positions[i++ % positions.size()];
        std::array<std::array<int, ControlEvent::NumLanes>, MidiChannels> last;
        for (auto& channel : last)
            channel.fill (-1 - ControlEvent::MaxPitchBend * 2);
        for (const auto& e : snapshot.getControls())
            if (e.timeQ < position)
                last[(size_t) e.channel() - 1][e.lane] = e.value;
        for (size_t c = 0; c < last.size(); ++c)
            for (size_t l = 0; l < last[c].size(); ++l)
                if (last[c][l] > -1 - ControlEvent::MaxPitchBend * 2)
                {
                    uint8_t bytes[3];
                    int size = 0;
                    ControlEvent::forLane ((int) l, 0, last[c][l]).toBytes ((int) c + 1, bytes, size);
                    midi.addEvent (bytes, size, 0);
                }
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
}

void BM_Chase_Ours (benchmark::State& state)
{
    const PlaybackSnapshot snapshot (arrangementWithControls ((int) state.range (0), (int) state.range (0)));
    const auto positions = seekPositions();
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    ControllerChase chase;
    size_t i = 0;
    int64_t events = 0;
    for (auto _ : state)
    {
        midi.clear();
        chase.chase (snapshot.getChaseTable(), positions[i++ % positions.size()], midi, 0, 0);
        events += midi.getNumEvents();
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
    state.counters["events/chase"] = benchmark::Counter ((double) events / (double) state.iterations());
}

// A whole own-transport block that starts with a seek (notes ended, lanes
// chased, the window routed), against the same block played on.
void seekBlocks (benchmark::State& state, bool seek)
{
    PlaybackEngine engine;
    engine.attachEditor();
    engine.publish (std::make_unique<PlaybackSnapshot> (arrangementWithControls ((int) state.range (0), (int) state.range (0))));
    auto& transport = engine.getTransport();
    transport.playing = true;
    const auto positions = seekPositions();
    juce::MidiBuffer midi;
    midi.ensureSize (1 << 20);
    size_t i = 0;
    for (auto _ : state)
    {
        if (seek)
            transport.positionQ = positions[i++ % positions.size()];
        else if (transport.positionQ.load() >= 130.0)
            transport.positionQ = 0.0;
        midi.clear();
        engine.process (midi, BlockSize, SampleRate, std::nullopt);
        benchmark::DoNotOptimize (midi.data.getRawDataPointer());
    }
}

void BM_SeekBlock_Plain (benchmark::State& state) { seekBlocks (state, false); }
void BM_SeekBlock_Seek (benchmark::State& state) { seekBlocks (state, true); }

void BM_Snapshot_Build (benchmark::State& state)
{
    const auto& clips = arrangement ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (PlaybackSnapshot (clips).getEvents().data());
}
} // namespace

BENCHMARK (BM_Router_Reference)
    ->Name ("Router/Reference")
    ->Arg (1000)
    ->Arg (10000)
    ->Arg (100000)
    ->Arg (1000000)
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Router_Ours)->Name ("Router/Ours")->Arg (1000)->Arg (10000)->Arg (100000)->Arg (1000000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HostSync_Plain)->Name ("HostSyncBlock/Plain")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_HostSync_LoopEveryBlock)->Name ("HostSyncBlock/LoopJumpEveryBlock")->Arg (100000)->Unit (benchmark::kMicrosecond);
// The ratio printed for these is the plain block's time over the jumping one's.
BENCHMARK (BM_OwnLoop_Plain)->Name ("OwnLoopBlock/Reference")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OwnLoop_Jump)->Name ("OwnLoopBlock/Ours")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Snapshot_Build)->Name ("Snapshot/Build")->Arg (100000)->Unit (benchmark::kMillisecond);
// As many controller events as notes.
BENCHMARK (BM_RouterControls_Reference)->Name ("RouterWithControllers/Reference")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_RouterControls_Ours)->Name ("RouterWithControllers/Ours")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Chase_Reference)->Name ("ChaseAtSeek/Reference")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_Chase_Ours)->Name ("ChaseAtSeek/Ours")->Arg (100000)->Unit (benchmark::kMicrosecond);
// The ratio printed for these is the plain block's time over the seeking one's.
BENCHMARK (BM_SeekBlock_Plain)->Name ("SeekBlock/Reference")->Arg (100000)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SeekBlock_Seek)->Name ("SeekBlock/Ours")->Arg (100000)->Unit (benchmark::kMicrosecond);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    return brevora::bench::runWithRatios (argc, argv);
}
