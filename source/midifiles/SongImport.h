#pragma once

#include "engine/Arrangement.h"
#include "engine/SongTiming.h"
#include "midifiles/ClipData.h"
#include "midifiles/MidiManager.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace brevora
{
// What Load MIDI and a MIDI file dropped on the arrangement's grid do to the
// song shown: what comes in and where, what is refused, and what the user is
// told. The window asks, performs the one song command the answer holds and
// shows its message.
class SongImport
{
public:
    // A message for the user; no title: nothing to tell.
    struct Message
    {
        juce::String title, text;
        bool isWarning = false;

        bool isEmpty() const noexcept { return title.isEmpty(); }
    };

    // Load MIDI: every clip replaced by the file's (SongCommands::replaceClips).
    struct Load
    {
        enum class Outcome
        {
            nothing,     // no file (a dialog cancelled): nothing to tell
            refused,     // `message` says why; the song stays
            replaceClips // then `message` says what the load did
        };
        Outcome outcome = Outcome::nothing;
        Message message;

        std::vector<ClipData> clips;
        int tracksNeeded = 0;              // the highest clip's track: every clip shows in its own lane
        juce::StringArray instrumentNames; // of tracks 1..16
        SongTiming timing;                 // the file's first meter and tempo
    };

    // A MIDI file dropped at a quarter on a track (from 1).
    struct Drop
    {
        enum class Outcome
        {
            skip,    // no MIDI file, or nothing in it: the next file dropped is tried
            refused, // `refusal` says why; no more files are tried
            addClip  // then toldAfter
        };
        Outcome outcome = Outcome::skip;
        Message refusal;

        ClipRecord clip;
        SongTiming timing; // the song's, or the file's when an empty song takes it

        // What the user is told once the clip was added or not (the song
        // having moved on): what was left out, and, only when it went in,
        // the meter and tempo the song took. Empty when nothing is to tell.
        Message toldAfter (bool added) const;

        juce::StringArray leftOut;     // notes and events left out on the way in
        juce::StringArray timingLines; // the song taking the file's meter and tempo
    };

    // `reader` reads the file; `shown` is the song as the window shows it.
    static Load planLoad (const Arrangement& shown, const juce::File& file, MidiManager& reader);
    static Drop planDrop (const Arrangement& shown, const juce::String& path, int track, int quarter, MidiManager& reader);

    // ".mid" or ".midi", letter case ignored.
    static bool isMidiFileName (const juce::String& path);
};
} // namespace brevora
