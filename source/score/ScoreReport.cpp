#include "score/ScoreReport.h"

#include <cmath>

namespace brevora::ScoreReport
{
juce::String tempoText (double bpm)
{
    // Whole tempos as the integers they were ("96"), others as written ("97.5").
    if (std::abs (bpm) < 1.0e9 && juce::exactlyEqual (bpm, std::floor (bpm)))
        return juce::String ((int64_t) bpm);
    return juce::String (bpm);
}

juce::String unreadableMeterText (const ParsedScore& score)
{
    return "\"" + score.timeSignature + "\" is not a time signature (1 to 32 over 2, 4, 8 or 16): the score is read in 4/4";
}

juce::StringArray summaryLines (const ParsedScore& score)
{
    return { "Score parsed successfully:",
             "  Tempo: " + tempoText (score.tempo),
             "  Time Signature: " + score.timeSignature + (score.hasUnreadableMeter() ? " (" + unreadableMeterText (score) + ")" : ""),
             "  Total Bars: " + juce::String (score.totalBars),
             "  Instruments: " + juce::String (score.instruments.size()) };
}

juce::String clipLine (const ClipData& clip)
{
    return "  Clip: track=" + juce::String (clip.track) + ", start=" + juce::String (clip.startQ) +
           ", length=" + juce::String (clip.lengthQ) + ", notes=" + juce::String (clip.notes.size()) +
           (clip.controls.empty() ? juce::String() : ", controllers=" + juce::String (clip.controls.size()));
}

int tracksNeeded (const std::vector<ClipData>& clips)
{
    int highest = 0;
    for (const auto& clip : clips)
        highest = std::max (highest, clip.track);
    return highest;
}
} // namespace brevora::ScoreReport
