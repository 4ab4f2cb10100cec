#pragma once

#include "engine/ClipView.h"
#include "midifiles/ClipData.h"
#include "midifiles/MidiClipReader.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

namespace brevora
{
// The editor's MIDI file work: the MIDI folder setting, "Save MIDI" and the
// reader that every import road goes through.
class MidiManager
{
public:
    MidiManager();

    // The folder used while none has been chosen: the program's own.
    static juce::File defaultFolder();

    // Takes the folder only when it is an existing directory.
    void setMidiFolder (const juce::File& folder);
    juce::File getMidiFolder() const;
    juce::String getMidiFolderPath() const;
    bool hasValidMidiFolder() const;

    // Every clip's notes and controller events in one track at their absolute times, on the clip's
    // track kept within 1..16, after a tempo event (and the song's meter,
    // unless the song is 4/4 at 120 bpm). The file at `path` (with
    // ".mid" added unless it ends in ".mid" or ".midi") is replaced as a whole.
    // False when there are no clips, notes or controller events, or the file could not be written.
    bool saveClipsToMidiFile (const juce::String& path, const std::vector<ClipView>& clips, const SongTiming& timing);

    // Reads a Standard MIDI File into one clip description per track with
    // notes or controller events. True when at least one came out. `out` is cleared only once the
    // file has been read as MIDI. `why`, when given, receives the reader's result.
    // With `instruments`, also what each file track selects (MidiClipReader::instrumentsOf).
    // With `details`, what the reader left out.
    bool loadMidiFile (const juce::File& file,
                       std::vector<ClipData>& out,
                       MidiClipReader::Result* why = nullptr,
                       std::vector<int>* instruments = nullptr,
                       MidiClipReader::ReadDetails* details = nullptr);

    // "N notes with key numbers beyond 127 were left out." for a read that
    // dropped any; empty otherwise.
    static juce::String droppedNotesText (const MidiClipReader::ReadDetails& details);

    // What an arrangement keeps, for the messages that refuse more:
    // "at most N clips and M notes".
    static juce::String limitsText();
    // "at most N clips, M notes and K controller events", for what a MIDI
    // file brings in.
    static juce::String limitsWithControlsText();

    // The single-track file that saveClipsToMidiFile writes; nothing when no
    // clip has a note or a controller event. With a whole `bpm` (above 0), a
    // tempo event of 60000000 / bpm microseconds and no meter.
    static std::optional<juce::MidiFile> buildSaveFile (const std::vector<ClipView>& clips, const SongTiming& timing);
    static std::optional<juce::MidiFile> buildSaveFile (const std::vector<ClipView>& clips, int bpm);

private:
    static std::optional<juce::MidiFile>
    buildSaveFile (const std::vector<ClipView>& clips, int microsecondsPerQuarter, std::optional<TimeSignature> meter);

    juce::File midiFolder;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiManager)
};
} // namespace brevora
