#pragma once

#include "midifiles/ClipData.h"
#include "score/ParsedScore.h"

namespace brevora
{
// The lines that report a conversion, shared by the score panel's log and the
// command-line converter.
namespace ScoreReport
{
    // "Score parsed successfully:" and the tempo, time signature, bar and
    // instrument lines; a time signature that names no meter says so.
    juce::StringArray summaryLines (const ParsedScore& score);

    // "96", "97.5": a score's tempo as its text gave it.
    juce::String tempoText (double bpm);

    // Why the score's time signature is not taken: "\"5/3\" is not a time
    // signature (...): the score is read in 4/4".
    juce::String unreadableMeterText (const ParsedScore& score);

    // "  Clip: track=1, start=0, length=8, notes=6" (", controllers=N" after
    // it for a clip with controller events)
    juce::String clipLine (const ClipData& clip);

    // The track count a list of clips needs: its highest track number (track
    // numbers start at 1), 0 for no clips.
    int tracksNeeded (const std::vector<ClipData>& clips);
} // namespace ScoreReport
} // namespace brevora
