#pragma once

#include "engine/ControlEvent.h"
#include "engine/MidiNote.h"
#include "engine/SongTiming.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora::MidiFileWriting
{
// Adds every note of a clip, `offset` ticks later than its own start tick, as
// a note-on and a velocity-0 note-off. A note that would put an event before
// tick 0 or beyond what a delta time can encode (28 bits) is left out, so that
// every file stays well-formed. Returns how many were added and the latest end
// among them (0 for none).
struct AddedNotes
{
    int count = 0;
    juce::int64 maxEnd = 0;
};
AddedNotes addNotes (juce::MidiMessageSequence& seq, int channel, const std::vector<MidiNote>& notes, juce::int64 offset);

// Adds a clip's controller events (none when `controls` is null), each
// `offset` ticks later than its own tick, on the channel; like notes, those
// that a delta time cannot reach are left out. Returns how many were added
// and the latest tick among them as `maxEnd` (0 for none). At a tick where
// notes start, orderNotes puts the controller events before the note-ons, so
// that a pitch bend or a pedal applies to the notes starting there.
AddedNotes addControls (juce::MidiMessageSequence& seq, int channel, const std::vector<ControlEvent>* controls, juce::int64 offset);

// Selects the instrument on the channel at tick 0 (a bank select, then the
// program change), unless it is Piano: a file of an all-Piano song carries no
// such events.
void addInstrument (juce::MidiMessageSequence& seq, int channel, int instrument);

// The song's tempo and meter at tick 0, for the files that carried neither
// before songs had them: nothing for a 4/4, 120 bpm song, whose files stay
// as they were.
void addSongTiming (juce::MidiMessageSequence& seq, const SongTiming& timing);

// Puts the notes added in time order. Where notes of one pitch overlap on a
// channel, a note-on over a sounding note ends that note first and the ended
// note's own note-off is left out: no note-off cuts the note that took over.
// A controller event that comes after a note-on of its own tick moves to just
// before the first note-on there.
void orderNotes (juce::MidiMessageSequence& seq);

// Orders the notes and closes the track with its end-of-track event.
void finishTrack (juce::MidiMessageSequence& seq, juce::int64 endOfTrackTick);

// Writes a format-1 file to a temporary sibling of `target` and renames it into
// place, so that a failure never leaves a truncated file and never destroys the
// previous one. True when the file is in place.
bool writeAtomically (const juce::MidiFile& midi, const juce::File& target);
} // namespace brevora::MidiFileWriting
