#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/SongTiming.h"
#include "midifiles/ClipData.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace brevora::MidiClipReader
{
// A bound on the size of a file, so that a damaged or hostile file cannot
// exhaust memory. What it may hold is bounded by what an arrangement keeps.
inline constexpr juce::int64 MaxFileBytes = 32 * 1024 * 1024;

enum class Result
{
    clips,      // at least one clip came out
    noNotes,    // the file was read but no track holds a note or controller event
    unreadable, // times or sizes that cannot be represented
    tooLarge,   // more clips, notes or controller events than an arrangement keeps
    notMidi     // no such file, or not a Standard MIDI File
};

// The meter and tempo a file sets: its first time-signature and set-tempo
// events (those at the earliest tick, in any track; the lower track first at
// one tick), and where it first changes either to another value later.
// Time signatures a song cannot hold (beyond 32 beats, or of 32nd notes)
// are passed over; tempos are taken as a song holds them.
struct FileTiming
{
    std::optional<TimeSignature> meter;
    std::optional<double> tempo; // beats per minute
    bool meterChanges = false, tempoChanges = false;
    juce::int64 firstChangeTick = -1; // in ticks (TicksPerQuarter a quarter); -1 when nothing changes

    bool setsAny() const noexcept { return meter.has_value() || tempo.has_value(); }
    bool changesLater() const noexcept { return meterChanges || tempoChanges; }
    // The song's timing this gives: what the file leaves out as the MIDI
    // standard has it, 4/4 and 120 bpm, unless `unset` says otherwise.
    SongTiming songTiming (const SongTiming& unset = {}) const
    {
        return { meter.value_or (unset.firstMeter()), tempo.value_or (unset.firstTempo()) };
    }
    // The bar (from 1, in the file's first meter) where it first changes.
    int firstChangeBar() const { return songTiming().barAtTick (firstChangeTick) + 1; }
};

FileTiming timingOf (const juce::MidiFile& midi);

// What a read left out on the way, and the file's meter and tempo.
struct ReadDetails
{
    int droppedNotes = 0; // note numbers beyond 127, which damaged files carry
    FileTiming timing {};
};

// The format a file's header gives. JUCE's MidiFile keeps only the tracks, so
// it comes from the reading (loadFile); a MidiFile made in memory is written
// as format 1.
inline constexpr int FormatSingleTrack = 0; // one track of every channel
inline constexpr int FormatTracks = 1;      // tracks played together

// The index of the file track that is read one clip a channel, each clip on
// the track of its channel: the only track with notes or controller events,
// when those use several channels (a format 0 file, or our own Save MIDI,
// which writes every track's events on its channel in one file track), or
// when it is the one track of a format 1 file (Save MIDI's shape: a song of
// one track comes back on that track). -1 when every track is one clip, on
// the track of its index + 1, as another program's single-track (format 0)
// file of one channel is, on track 1.
int channelSplitTrack (const juce::MidiFile& midi, int format = FormatTracks);

// Turns every track of a read file that holds notes or controller events into
// one clip (the track of channelSplitTrack into one clip a channel, on the
// track of that number; a track or channel with controller events but no
// notes makes a clip of those alone):
// each note-on is paired with the first later note-off of its pitch (on any
// channel of its track; of its own channel when split), velocities are kept to
// 1..127 and note numbers beyond 127 left out, times are rescaled to
// TicksPerQuarter ticks a quarter, and the clip starts at the whole quarter
// at or before the track's first note or controller event, both keeping their
// times from there (the file's timing is kept; clipInPlace). The controller
// events kept are control changes 0..119, pitch bend and channel pressure,
// from any channel of the track (of its own when split), but for the bank
// selects of a program change: a control change 0 or 32 whose channel's next
// event, past other such control changes, is a program change (those choose
// the track's instrument, instrumentsOf). Runs in time linear in the number
// of events. `out` receives the clips when the result is `clips` or `noNotes`;
// otherwise it is left as it was. `details`, when given, receives with the
// clips what was left out and the file's timing (timingOf). `format` is the
// file's (loadFile).
Result readClips (const juce::MidiFile& midi, std::vector<ClipData>& out, ReadDetails* details = nullptr, int format = FormatTracks);

// The instrument menu entry each clip track of a file selects before its
// first note (by file track index, or by channel - 1 when a track is split by
// channel): its first program change there, after a bank select of 120 a drum
// kit, mapped back to the menu; 0 where a track selects none or the menu has
// no such sound.
std::vector<int> instrumentsOf (const juce::MidiFile& midi, int format = FormatTracks);

// Reads a Standard MIDI File from disk with JUCE's reader, matching note-offs
// created; nothing when there is no such file, it is larger than MaxFileBytes
// or it is not a MIDI file. `format`, when given, receives the format its
// header gives.
std::optional<juce::MidiFile> loadFile (const juce::File& file, int* format = nullptr);

// Reads a Standard MIDI File from disk (as loadFile does) into clips; `clips` when at least one came out. `out` is
// cleared only once the file has been read as MIDI.
Result readFile (const juce::File& file, std::vector<ClipData>& out);
} // namespace brevora::MidiClipReader
