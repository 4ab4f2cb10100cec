#pragma once

#include "engine/ArrangementRules.h"
#include "engine/Song.h"

#include <functional>
#include <optional>
#include <vector>

namespace brevora
{
// The edits the user makes, each one undoable step on the song. They are made
// on the song as a view last showed it (or as it is now): when the song has
// moved on since (a state from the host the view has not shown yet), they are
// refused, as are edits that would change nothing (false, nothing changed).
class SongCommands
{
public:
    explicit SongCommands (Song& song);
    // With `onMovedOn`, an edit refused because the song has moved on since
    // `shown` is told there (the view lets the user know).
    SongCommands (Song& song, std::shared_ptr<const Arrangement> shown, std::function<void()> onMovedOn = {});

    // A clip as given, with no test of where it lies; its id. With `timing`,
    // the song takes that meter and tempo in the same step.
    std::optional<uint64_t>
    addClip (ClipRecord clip, const juce::String& name = "Add clip", std::optional<SongTiming> timing = std::nullopt);

    // New clips (a paste, a duplicate): all of them, or none when any would
    // overlap a clip or leave the tracks or the timeline, or the arrangement
    // would hold more than it keeps.
    struct Added
    {
        ArrangementRules::Placing result = ArrangementRules::Placing::noPlace;
        std::vector<uint64_t> ids;
    };
    Added addClips (const juce::String& name, const std::vector<ClipRecord>& clips);

    bool removeClips (const std::vector<uint64_t>& ids);

    // Moves and resizes: where each clip lies now; the notes stay.
    bool placeClips (const juce::String& name, const std::vector<ArrangementRules::Placement>& placements);

    bool setClipMuted (uint64_t id, bool shouldBeMuted);
    // The clip's notes replaced; its controller events stay.
    bool replaceClipNotes (uint64_t id, std::vector<MidiNote> notes, const juce::String& name = "Edit notes");
    // Notes and controller events replaced together (a paste of both, a lane
    // edit), as one step. Events are clamped to their ranges and kept in
    // tick order.
    bool replaceClipContent (uint64_t id,
                             std::vector<MidiNote> notes,
                             std::vector<ControlEvent> controls,
                             const juce::String& name = "Edit controllers");

    // A track more (up to 16); the last track less (at least 1), with its
    // clips and settings: left behind they would show in the last lane and
    // sound on its channel with settings no header shows.
    bool addTrack();
    bool removeTrack();

    bool toggleTrackMute (int track);
    bool toggleTrackSolo (int track);
    bool setTrackInstrument (int track, int instrumentId);

    // Every clip replaced by these (Load MIDI, a score), adding tracks while
    // there are fewer than `tracksNeeded`. With `instrumentNames`, tracks 1..
    // take the menu entries those names match, letter case ignored, and Piano
    // where none does.
    // With `timing`, the song takes that meter and tempo in the same step.
    bool replaceClips (const juce::String& name,
                       const std::vector<ClipRecord>& clips,
                       int tracksNeeded,
                       const juce::StringArray* instrumentNames = nullptr,
                       std::optional<SongTiming> timing = std::nullopt);

    // The song's meter ("Change meter") and tempo ("Change tempo"). A meter
    // is refused when it is not valid, or when the song's clips reach past
    // the last bar (999) it would give; setMeter says why.
    enum class MeterChange
    {
        made,
        invalid,      // no meter a song can hold
        clipsPastEnd, // the song's clips would reach past bar 999
        unchanged,    // the song is in that meter already
        movedOn       // the song has moved on since it was shown
    };
    MeterChange setMeter (TimeSignature meter);
    bool setTempo (double bpm);

private:
    Song& song;
    std::shared_ptr<const Arrangement> base;
    std::function<void()> onMovedOn;

    bool perform (const SongEdit& edit) const;

    SongEdit editNamed (const juce::String& name) const;
    bool changeTrack (const juce::String& name, int track, void (*change) (TrackSettings&, int), int value);
};
} // namespace brevora
