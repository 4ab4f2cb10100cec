#pragma once

#include "engine/ClipView.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora::ArrangementExport
{
// "BrevoraVST_Export.mid" in the user's documents folder.
juce::File defaultFile();

// The whole arrangement as one file: a conductor track (name, 120 bpm, 4/4)
// and one track per arrangement track, each clip's notes and controller events
// on the track's channel.
// Clips on tracks beyond `numTracks` are left out.
juce::MidiFile build (int numTracks, const std::vector<ClipView>& clips);
} // namespace brevora::ArrangementExport
