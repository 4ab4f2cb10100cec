// The arrangement editor at full size: 16 tracks, 2,000 clips, 100,000 notes.
// Paint of the whole editor into an image, and one clip moved by the Select
// tool including the playback snapshot it publishes.
#include "EditorTestSupport.h"

#include <benchmark/benchmark.h>

#include <random>
#include <tuple>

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
struct FullEditor : brevora::test::EditorHarness
{
    FullEditor()
    {
        while (parts (*editor).tracks.size() < 16)
            headersOf (*editor).addTrack();

        std::mt19937 rng (3);
        std::uniform_int_distribution<int> tick (0, 960 - 1), pitch (30, 90), length (30, 480);
        for (int c = 0; c < 2000; ++c)
        {
            std::vector<MidiNote> notes;
            for (int n = 0; n < 50; ++n)
                notes.push_back ({ pitch (rng), tick (rng), length (rng), 100 });
            // Clips one quarter long, 125 per track, packed along the timeline.
            arrangementOf (*editor).addClip (c % 16 + 1, c / 16, 1, std::move (notes));
        }
        arrangementOf (*editor).getSong().clearHistory();
    }
};

FullEditor& fullEditor()
{
    static FullEditor instance;
    return instance;
}

void BM_EditorPaint (benchmark::State& state)
{
    auto& e = *fullEditor().editor;
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    }
    state.counters["clips"] = (double) parts (e).clips.size();
}

// The same 2,000 clips spread over a 999-bar song: one clip of 4 quarters
// every 8 bars on each track (in 4/4 every 32 quarters, the last ending at
// quarter 3972; in 7/8 every 28, the last ending in bar 994).
struct LongSongEditor : brevora::test::EditorHarness
{
    explicit LongSongEditor (TimeSignature meter = {})
    {
        while (parts (*editor).tracks.size() < 16)
            headersOf (*editor).addTrack();
        arrangementOf (*editor).commands().setMeter (meter);
        const int every = (int) arrangementOf (*editor).timing().barStartQuarter (8);
        std::mt19937 rng (5);
        std::uniform_int_distribution<int> tick (0, 4 * 960 - 1), pitch (30, 90), length (30, 480);
        for (int c = 0; c < 2000; ++c)
        {
            std::vector<MidiNote> notes;
            for (int n = 0; n < 50; ++n)
                notes.push_back ({ pitch (rng), tick (rng), length (rng), 100 });
            arrangementOf (*editor).addClip (c % 16 + 1, c / 16 * every, 4, std::move (notes));
        }
        arrangementOf (*editor).getSong().clearHistory();
    }
};

// Paint of the 999-bar song, zoomed out to show every bar (arg 0) or at the
// default 32 bars scrolled to its end (arg 1), in 4/4 or in 7/8 (whose bars
// are not whole quarters and whose beats go 2+2+3).
template <int Numerator, int Denominator>
void BM_LongSongPaint (benchmark::State& state)
{
    static LongSongEditor f (TimeSignature { Numerator, Denominator });
    auto& e = *f.editor;
    if (arrangementOf (e).timing().firstMeter() != TimeSignature { Numerator, Denominator })
        state.SkipWithError ("the meter was refused");
    if (arrangementOf (e).timelineBars() != 999)
        state.SkipWithError ("the song is not 999 bars long");
    parts (e).visibleBars = state.range (0) == 0 ? 999 : 32;
    e.resized();
    parts (e).timelineScrollBar.setCurrentRangeStart (state.range (0) == 0 ? 0.0 : 1.0e9, juce::sendNotificationSync);
    juce::Image image (juce::Image::ARGB, e.getWidth(), e.getHeight(), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        e.paintEntireComponent (g, true);
    }
    state.counters["scrollOffset"] = parts (e).scrollOffset;
}

void BM_MoveOneClip (benchmark::State& state)
{
    auto& f = fullEditor();
    auto& e = *f.editor;
    arrangementOf (e).setTool (EditTool::Select);
    // The last clip of track 16 sits at quarter 124; move it between 125 and 127, the free quarters in view.
    auto* clip = parts (e).clips.back().get();
    bool right = true;
    const auto firstGeneration = f.processor.getPlaybackEngine().getSnapshots().getPublished()->generation;
    for (auto _ : state)
    {
        const auto from = clip->getBounds().getCentre() + parts (e).gridArea.getPosition();
        const int target = right ? 127 : 125;
        const auto to =
            from + juce::Point<int> (arrangementOf (e).xOfQuarter (target) - arrangementOf (e).xOfQuarter (clip->startQ()) + 1, 0);
        f.press (from);
        f.drag (to);
        f.release (to);
        right = !right;
    }
    state.counters["startQ"] = clip->startQ();
    state.counters["snapshots/iteration"] =
        (double) (f.processor.getPlaybackEngine().getSnapshots().getPublished()->generation - firstGeneration) /
        (double) state.iterations();
}
} // namespace

// Ctrl+D on 2,000 selected clips (16 tracks, quarters 0..124) as one undoable
// step with one snapshot, against the plain way: one Add clip per copy, each
// its own step and snapshot. The copies land at quarters 125..249, where the
// timeline grows to hold them.
struct DuplicateEditor : brevora::test::EditorHarness
{
    static constexpr int Clips = 2000;
    DuplicateEditor()
    {
        while (parts (*editor).tracks.size() < 16)
            headersOf (*editor).addTrack();
        for (int c = 0; c < Clips; ++c)
            arrangementOf (*editor).addClip (c % 16 + 1, c / 16, 1, { { 60, 0, 480, 100 }, { 64, 480, 480, 100 } });
        arrangementOf (*editor).getSong().clearHistory();
    }
};

void BM_Duplicate_Ours (benchmark::State& state)
{
    DuplicateEditor f;
    auto& e = *f.editor;
    for (auto _ : state)
    {
        arrangementOf (e).selectAllClips();
        arrangementOf (e).duplicateSelectedClips();
        state.PauseTiming();
        if (parts (e).clips.size() != 2 * DuplicateEditor::Clips)
            state.SkipWithError ("the duplicate was refused");
        arrangementOf (e).undo();
        state.ResumeTiming();
    }
}

void BM_Duplicate_Reference (benchmark::State& state)
{
    DuplicateEditor f;
    auto& e = *f.editor;
    for (auto _ : state)
    {
        std::vector<std::tuple<int, int, int, std::vector<MidiNote>>> copies;
        for (const auto& clip : parts (e).clips)
            copies.emplace_back (clip->track(), clip->startQ() + DuplicateEditor::Clips / 16, clip->lengthQ(), clip->notes());
        for (auto& [track, startQ, lengthQ, notes] : copies)
            arrangementOf (e).addClip (track, startQ, lengthQ, notes);
        state.PauseTiming();
        for (int i = 0; i < DuplicateEditor::Clips; ++i)
            arrangementOf (e).undo();
        state.ResumeTiming();
    }
}

BENCHMARK (BM_EditorPaint)->Name ("Editor/Paint")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LongSongPaint<4, 4>)->Name ("Editor/Paint999Bars")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LongSongPaint<7, 8>)->Name ("Editor/Paint999BarsIn7-8")->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_MoveOneClip)->Name ("Editor/MoveOneClip")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Duplicate_Reference)->Name ("Duplicate/Reference/2000")->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Duplicate_Ours)->Name ("Duplicate/Ours/2000")->Unit (benchmark::kMillisecond);
