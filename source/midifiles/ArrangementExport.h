#pragma once

#include "engine/ClipView.h"
#include "engine/SongTiming.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora::ArrangementExport
{
// "BrevoraVST_Export.mid" in the user's documents folder.
juce::File defaultFile();

// The whole arrangement as one file: a conductor track (name, the song's
// tempo and meter) and one track per arrangement track, each clip's notes and
// controller events on the track's channel; a track without any ends after
// one bar. Clips on tracks beyond `numTracks` are left out.
juce::MidiFile build (int numTracks, const std::vector<ClipView>& clips, const SongTiming& timing = {});
} // namespace brevora::ArrangementExport
