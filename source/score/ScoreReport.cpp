#include "score/ScoreReport.h"

namespace brevora::ScoreReport
{
juce::StringArray summaryLines (const ParsedScore& score)
{
    return { "Score parsed successfully:",
             "  Tempo: " + juce::String (score.tempo),
             "  Time Signature: " + score.timeSignature,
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
    return highest + 1;
}
} // namespace brevora::ScoreReport
