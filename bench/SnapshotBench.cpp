// The playback snapshot published after one clip moved, in an arrangement of
// 2,000 clips: built from scratch (copying and sorting everything) against the
// builder that reuses the previous snapshot.
#include "EditorTestSupport.h"
#include "engine/PlaybackSnapshotBuilder.h"

#include <benchmark/benchmark.h>

#include <random>

using namespace brevora;

namespace
{
// A clip as the builder sees it, moved in place.
struct BenchClip
{
    int track, startQ, lengthQ;
    std::vector<MidiNote> notes;
    uint64_t clipId;
};
using ClipList = std::vector<std::unique_ptr<BenchClip>>;

ClipList makeClips (int numNotes)
{
    constexpr int numClips = 2000;
    std::mt19937 rng (5);
    std::uniform_int_distribution<int> tick (0, 960 - 1), pitch (30, 90), length (30, 480);
    ClipList clips;
    for (int c = 0; c < numClips; ++c)
    {
        auto clip = std::make_unique<BenchClip> (BenchClip { c % 16 + 1, c / 16, 1, {}, (uint64_t) c + 1 });
        for (int n = 0; n < numNotes / numClips; ++n)
            clip->notes.push_back ({ pitch (rng), tick (rng), length (rng), 100 });
        clips.push_back (std::move (clip));
    }
    return clips;
}

// Moves the middle clip back and forth; the other clips stay as they are.
void moveOneClip (ClipList& clips, bool right) { clips[clips.size() / 2]->startQ += right ? 200 : -200; }

void BM_SnapshotAfterMove_Reference (benchmark::State& state)
{
    auto clips = makeClips ((int) state.range (0));
    bool right = true;
    for (auto _ : state)
    {
        moveOneClip (clips, right = !right);
        benchmark::DoNotOptimize (test::snapshotOfClips (clips)->getEvents().data());
    }
}

void BM_SnapshotAfterMove_Ours (benchmark::State& state)
{
    auto clips = makeClips ((int) state.range (0));
    PlaybackSnapshotBuilder builder;
    auto previous = builder.build (clipViewsOf (clips), nullptr);
    bool right = true;
    for (auto _ : state)
    {
        moveOneClip (clips, right = !right);
        previous = builder.build (clipViewsOf (clips), previous.get());
        benchmark::DoNotOptimize (previous->getEvents().data());
    }
}
} // namespace

BENCHMARK (BM_SnapshotAfterMove_Reference)->Name ("SnapshotAfterMove/Reference")->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SnapshotAfterMove_Ours)->Name ("SnapshotAfterMove/Ours")->Arg (10000)->Arg (100000)->Unit (benchmark::kMillisecond);
