#pragma once

#include "engine/ClipView.h"
#include "engine/SongTiming.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace brevora::ClipFiles
{
// "VST_Clip_<track>_<startQ>_<ms>.mid" and "VST_MultiClip_<ms>.mid" in `folder`.
juce::File singleClipFile (const juce::File& folder, int track, int startQ, juce::int64 timeMs);
juce::File multiClipFile (const juce::File& folder, juce::int64 timeMs);

// One clip on channel 1, its start at tick 0, with its controller events,
// after the song's tempo and meter unless it is 4/4 at 120 bpm
// (MidiFileWriting::addSongTiming). Nothing when no note ends after tick 0
// and the clip has no controller event.
std::optional<juce::MidiFile> buildSingle (const ClipView& clip, const SongTiming& timing = {});

// One track per clip with notes or controller events, each on its clip's channel (1..16), the
// earliest clip starting at tick 0 and the others keeping their distance; the
// first track begins with the song's tempo and meter as buildSingle's does.
juce::MidiFile buildMulti (const std::vector<ClipView>& clips, const SongTiming& timing = {});

// Writes the file atomically; returns it when it exists and is not empty,
// otherwise an empty File.
juce::File write (const juce::MidiFile& midi, const juce::File& target);
} // namespace brevora::ClipFiles
