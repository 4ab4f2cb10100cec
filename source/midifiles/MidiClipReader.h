#pragma once

#include "midifiles/ClipData.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora::MidiClipReader
{
// Bounds on what a file may hold, so that a damaged or hostile file cannot
// exhaust memory.
inline constexpr juce::int64 MaxFileBytes = 32 * 1024 * 1024;
inline constexpr size_t MaxNotes = 4000000;

enum class Result
{
    clips,     // at least one clip came out
    noNotes,   // the file was read but no track holds a note
    unreadable // times or sizes that cannot be represented
};

// Turns every track of a read file that holds notes into one clip: each note-on
// is paired with the first later note-off of its pitch (on any channel), times
// are rescaled to 960 ticks per quarter, and the track's first note starts the
// clip. Runs in time linear in the number of events. `out` receives the clips
// unless the result is `unreadable`, when it is left as it was.
Result readClips (const juce::MidiFile& midi, std::vector<ClipData>& out);

// Reads a Standard MIDI File from disk (with JUCE's reader, matching
// note-offs created) into clips. True when at least one came out; `out` is
// cleared only once the file has been read as MIDI.
bool readFile (const juce::File& file, std::vector<ClipData>& out);
} // namespace brevora::MidiClipReader
