#pragma once

#include "engine/MidiNote.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora::MidiFileWriting
{
// Adds a note as a note-on at `start` and a velocity-0 note-off at its end.
// A note that would put an event before tick 0 or beyond what a delta time can encode (28 bits)
// is left out, so that every file stays well-formed; returns whether it was
// added and, if so, its end tick in `end`.
bool addNote (juce::MidiMessageSequence& seq, int channel, const MidiNote& note, juce::int64 start, juce::int64& end);

// Matches note pairs, sorts, and closes the track with its end-of-track event.
void finishTrack (juce::MidiMessageSequence& seq, juce::int64 endOfTrackTick);

// Writes a format-1 file to a temporary sibling of `target` and renames it into
// place, so that a failure never leaves a truncated file and never destroys the
// previous one. True when the file is in place.
bool writeAtomically (const juce::MidiFile& midi, const juce::File& target);
} // namespace brevora::MidiFileWriting
