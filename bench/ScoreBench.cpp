// Score text to MIDI bytes: parse plus conversion of a generated score of 16
// instruments x 4 voices of 1/16 cells, against the plain reading of the
// format (JUCE strings, MidiMessageSequence::addEvent, MidiFile::writeTo).
#include "BenchSupport.h"
#include "ScoreReference.h"
#include "score/ScoreMidiWriter.h"
#include "score/ScoreParser.h"

using namespace brevora;

namespace
{
// Each bar: a note on every quarter, held for two sixteenths, then a rest or
// a tie; voices a third apart.
const juce::String& generatedScore (int bars)
{
    static std::map<int, juce::String> cache;
    auto& text = cache[bars];
    if (text.isNotEmpty())
        return text;

    const char* names[] = { "C", "D", "E", "F", "G", "A", "B" };
    juce::MemoryOutputStream out;
    out << "tempo: 120\ntime_signature: 4/4\ntotal_bars: " << bars << "\n";
    for (int i = 0; i < 16; ++i)
    {
        out << "instrument: Part " << (i + 1) << "\ncell: 1/16\nstart_bar: 0\nend_bar: " << bars << "\nvoices: 4\n";
        for (int v = 0; v < 4; ++v)
        {
            out << "voice: " << (v + 1) << "\n";
            for (int b = 0; b < bars; ++b)
            {
                for (int q = 0; q < 4; ++q)
                {
                    const int step = b * 4 + q + 2 * v + i;
                    out << "|" << names[step % 7] << (3 + (v + step / 7) % 3) << "| - " << ((step % 3) == 0 ? "- " : "_ ") << "- ";
                }
                out << "\n";
            }
        }
    }
    text = out.toString();
    return text;
}

void BM_Score_Ours (benchmark::State& state)
{
    const auto& text = generatedScore ((int) state.range (0));
    for (auto _ : state)
    {
        ScoreParser parser;
        ParsedScore score;
        if (!parser.parseScore (text, score))
            state.SkipWithError ("parse failed");
        juce::MemoryBlock bytes;
        ScoreMidiWriter::writeToMemory (score, bytes);
        benchmark::DoNotOptimize (bytes.getData());
    }
    state.SetComplexityN (state.range (0));
    state.counters["cells"] = (double) (16 * 4 * 16 * state.range (0));
}

void BM_Score_Reference (benchmark::State& state)
{
    const auto& text = generatedScore ((int) state.range (0));
    for (auto _ : state)
    {
        ParsedScore score;
        if (!reference::parseScore (text, score))
            state.SkipWithError ("parse failed");
        auto bytes = reference::convertToBytes (score);
        benchmark::DoNotOptimize (bytes.getData());
    }
}

// Where the time goes, for our side.
void BM_Score_ParseOnly (benchmark::State& state)
{
    const auto& text = generatedScore ((int) state.range (0));
    for (auto _ : state)
    {
        ScoreParser parser;
        ParsedScore score;
        parser.parseScore (text, score);
        benchmark::DoNotOptimize (score.instruments.data());
    }
}
} // namespace

BENCHMARK (BM_Score_Reference)->Name ("Score/Reference")->Arg (250)->Arg (1000)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_Score_Ours)
    ->Name ("Score/Ours")
    ->Arg (250)
    ->Arg (1000)
    ->Arg (4000)
    ->Unit (benchmark::kMillisecond)
    ->Complexity (benchmark::oN);
BENCHMARK (BM_Score_ParseOnly)->Name ("Score/ParseOnly")->Arg (1000)->Unit (benchmark::kMillisecond);
