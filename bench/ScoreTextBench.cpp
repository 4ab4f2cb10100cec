// "Copy as Score" and the score panel's live check on a long song: 16 tracks
// of 1,000 bars of sixteenth notes. Copying is measured against a plain
// writer (a map per voice, every cell looked up and streamed into a
// MemoryOutputStream), the check against the plain reading of the format.
#include "BenchSupport.h"
#include "ScoreReference.h"
#include "score/ScoreCheck.h"
#include "score/ScoreTextWriter.h"

#include <map>

using namespace brevora;

namespace
{
// Builds the song for a bar count on the first call and returns the cached one after that. The
// static map keeps references to its elements valid when another bar count is added, so a caller
// may hold on to the result.
const std::vector<ClipRecord>& longSong (int bars)
{
    static std::map<int, std::vector<ClipRecord>> cache;
    auto& clips = cache[bars];
    if (!clips.empty())
        return clips;
    for (int track = 1; track <= 16; ++track)
    {
        ClipRecord clip { track, 0, bars * 4, {} };
        // Sixteenth notes of 240 ticks laid end to end, so that no two overlap and a track needs
        // one voice. The pitch steps by 7 and wraps within 36 to 95: track 1 starts at 36 + 5 =
        // 41, then 48. With 1,000 bars a track has 16,000 notes.
        for (int s = 0; s < bars * 16; ++s)
            clip.notes.push_back ({ 36 + (track * 5 + s * 7) % 60, s * 240, 240, 100 });
        clips.push_back (std::move (clip));
    }
    return clips;
}

// Looked up by track - 1, so the list needs a name for each of the 16 tracks that longSong makes.
const juce::StringArray trackNames { "Violino", "Viola", "Violoncello", "Contrabbasso", "Flauto", "Oboe",  "Clarinetto", "Fagotto",
                                     "Tromba",  "Corno", "Trombone",    "Tuba",         "Arpa",   "Piano", "Organo",     "Sintetizzatore" };

// The plain way: every note in a map by its start for its voice, every cell
// looked up and written to a stream.
juce::String plainScoreText (const std::vector<ClipRecord>& clips, int cellsPerBar)
{
    juce::MemoryOutputStream text;
    text << "tempo: 120\ntime_signature: 4/4\ntotal_bars: 0\n";
    for (const auto& clip : clips)
    {
        std::vector<std::map<int64_t, const MidiNote*>> voices;
        std::vector<int64_t> ends;
        int64_t last = 0;
        for (const auto& n : clip.notes)
        {
            // The clip's start counts quarters and the note's counts ticks within the clip; 960
            // ticks a quarter brings both to ticks of the song.
            const int64_t start = (int64_t) clip.startQ * 960 + n.startTick;
            size_t v = 0;
            // Takes the first voice whose last note has ended. A note starting at 240 fits a voice
            // that ends at 240, since only a later end blocks it. This relies on notes that come
            // sorted by start.
            while (v < ends.size() && ends[v] > start)
                ++v;
            if (v == ends.size())
            {
                voices.emplace_back();
                ends.push_back (0);
            }
            voices[v][start] = &n;
            ends[v] = start + n.lengthTicks;
            last = std::max (last, ends[v]);
        }
        // A started bar counts as a whole one: an end at 3840 gives 1 bar, one at 3841 gives 2.
        // Sixteen cells a bar make a step of 240 ticks, which must agree with the 1/16 cell named
        // in the header below.
        const int64_t bars = (last + 3839) / 3840, step = 3840 / cellsPerBar;
        text << "\ninstrument: " << trackNames[clip.track - 1] << "\ncell: 1/16\nstart_bar: 0\nend_bar: " << (int) bars
             << "\nvoices: " << (int) voices.size() << "\n";
        for (size_t v = 0; v < voices.size(); ++v)
        {
            text << "voice: " << (int) v + 1 << "\n";
            int64_t soundingUntil = -1;
            for (int64_t t = 0; t < bars * 3840; t += step)
            {
                // Finds only notes that start exactly on a cell, which holds for longSong, where
                // starts are multiples of 240.
                if (const auto it = voices[v].find (t); it != voices[v].end())
                {
                    text << "|" << ScoreTextWriter::noteName (it->second->pitch) << "| ";
                    soundingUntil = t + it->second->lengthTicks;
                }
                else
                {
                    text << (t < soundingUntil ? "- " : "_ ");
                }
                // Breaks the line after a bar's last cell, so the step has to divide 3840 evenly.
                if ((t + step) % 3840 == 0)
                    text << "\n";
            }
        }
    }
    return text.toString();
}

void BM_CopyAsScore_Ours (benchmark::State& state)
{
    const auto& clips = longSong ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (ScoreTextWriter::write (clips, trackNames, 120).text.length());
}

void BM_CopyAsScore_Reference (benchmark::State& state)
{
    const auto& clips = longSong ((int) state.range (0));
    for (auto _ : state)
        benchmark::DoNotOptimize (plainScoreText (clips, 16).length());
}

void BM_LiveCheck_Ours (benchmark::State& state)
{
    // Written before the loop, so that only the check is timed.
    const auto text = ScoreTextWriter::write (longSong ((int) state.range (0)), trackNames, 120).text;
    for (auto _ : state)
    {
        const auto check = ScoreCheck::of (text);
        // A refused text could end the check early and make the time meaningless, so the run is
        // reported as an error instead.
        if (check.state != ScoreCheck::State::valid)
            state.SkipWithError ("the score did not check as valid");
        benchmark::DoNotOptimize (check.message.length());
    }
}

void BM_LiveCheck_Reference (benchmark::State& state)
{
    const auto text = ScoreTextWriter::write (longSong ((int) state.range (0)), trackNames, 120).text;
    for (auto _ : state)
    {
        // Made anew in each round, so that no parse starts with the results of the one before.
        ParsedScore score;
        benchmark::DoNotOptimize (reference::parseScore (text, score));
    }
}
} // namespace

BENCHMARK (BM_CopyAsScore_Reference)->Name ("CopyAsScore/Reference")->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_CopyAsScore_Ours)->Name ("CopyAsScore/Ours")->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiveCheck_Reference)->Name ("LiveCheck/Reference")->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_LiveCheck_Ours)->Name ("LiveCheck/Ours")->Arg (1000)->Unit (benchmark::kMillisecond);
