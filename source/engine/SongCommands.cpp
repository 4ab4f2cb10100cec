/*
 * Turns each request into a SongEdit built on one fixed snapshot, base, and hands it to the song.
 * The public methods look up what they need in base, change copies of it, and go through perform
 * with base's version attached, so the song can refuse an edit made on an outdated view. base is
 * not refreshed here: after one successful edit the song has a new version, and the next edit
 * needs a new SongCommands.
 */
#include "engine/SongCommands.h"

#include "engine/Instruments.h"

#include <algorithm>

namespace brevora
{
SongCommands::SongCommands (Song& s)
    : song (s)
    , base (s.get())
{
}

SongCommands::SongCommands (Song& s, std::shared_ptr<const Arrangement> shown, std::function<void()> movedOn)
    : song (s)
    , base (std::move (shown))
    , onMovedOn (std::move (movedOn))
{
}

bool SongCommands::perform (const SongEdit& edit) const
{
    if (song.perform (edit))
        return true;
    // An edit that changes nothing is refused too, so the versions are compared to tell the two
    // apart before onMovedOn is called.
    if (onMovedOn && song.version() != base->version)
        onMovedOn();
    return false;
}

SongEdit SongCommands::editNamed (const juce::String& name) const
{
    SongEdit edit;
    edit.name = name;
    edit.baseVersion = base->version;
    return edit;
}

// An edit carries the settings of all tracks together, so change alters one entry in a copy of the
// whole list. track is held to MaxTracks, not to the song's present track count.
bool SongCommands::changeTrack (const juce::String& name, int track, void (*change) (TrackSettings&, int), int value)
{
    if (track < 1 || track > MaxTracks)
        return false;
    auto settings = base->settings.tracks;
    change (settings[(size_t) track - 1], value);
    auto edit = editNamed (name);
    edit.trackSettings = settings;
    return perform (edit);
}

std::optional<uint64_t> SongCommands::addClip (ClipRecord clip, const juce::String& name, std::optional<SongTiming> timing)
{
    const auto id = song.newClipId();
    auto edit = editNamed (name);
    edit.put (id, std::move (clip));
    edit.timing = timing;
    return perform (edit) ? std::optional<uint64_t> (id) : std::nullopt;
}

SongCommands::Added SongCommands::addClips (const juce::String& name, const std::vector<ClipRecord>& clips)
{
    const auto& a = base;
    Added added;
    added.result = ArrangementRules::canAdd (*a, clips);
    if (added.result != ArrangementRules::Placing::fits)
        return added;

    auto edit = editNamed (name);
    for (const auto& c : clips)
    {
        added.ids.push_back (song.newClipId());
        edit.put (added.ids.back(), c);
    }
    // A refused edit is reported as noPlace without ids, so the caller never holds ids of clips
    // that did not reach the song.
    if (!perform (edit))
    {
        added.result = ArrangementRules::Placing::noPlace;
        added.ids.clear();
    }
    return added;
}

bool SongCommands::removeClips (const std::vector<uint64_t>& ids)
{
    const auto& a = base;
    auto edit = editNamed ({});
    // Ids not in base are skipped, and the name follows what is left: of ids 3 and 9 with only 3
    // in base, the step is called "Delete clip".
    for (const auto id : ids)
        if (a->find (id) != nullptr)
            edit.remove (id);
    edit.name = edit.clips.size() == 1 ? "Delete clip" : "Delete clips";
    return !edit.clips.empty() && perform (edit);
}

bool SongCommands::placeClips (const juce::String& name, const std::vector<ArrangementRules::Placement>& placements)
{
    const auto& a = base;
    auto edit = editNamed (name);
    for (const auto& p : placements)
        if (const auto* clip = a->find (p.id))
        {
            auto record = clip->record;
            record.track = p.track;
            record.startQ = p.startQ;
            // Only the length is held to a minimum here (0 or -2 becomes 1); track and start are
            // taken as given.
            record.lengthQ = std::max (1, p.lengthQ);
            edit.put (p.id, std::move (record));
        }
    return perform (edit);
}

bool SongCommands::setClipMuted (uint64_t id, bool shouldBeMuted)
{
    const auto& a = base;
    const auto* clip = a->find (id);
    if (clip == nullptr)
        return false;
    auto record = clip->record;
    record.muted = shouldBeMuted;
    // Muting a clip that is muted already puts an equal record, which the song refuses as no
    // change.
    return perform (editNamed (shouldBeMuted ? "Mute clip" : "Unmute clip").put (id, std::move (record)));
}

bool SongCommands::replaceClipNotes (uint64_t id, std::vector<MidiNote> notes, const juce::String& name)
{
    const auto& a = base;
    const auto* clip = a->find (id);
    if (clip == nullptr)
        return false;
    auto record = clip->record;
    record.notes = std::move (notes);
    return perform (editNamed (name).put (id, std::move (record)));
}

bool SongCommands::replaceClipContent (uint64_t id,
                                       std::vector<MidiNote> notes,
                                       std::vector<ControlEvent> controls,
                                       const juce::String& name)
{
    const auto* clip = base->find (id);
    if (clip == nullptr)
        return false;
    // Clamping comes before the sort, so the order holds for the stored values; the stable sort
    // keeps events on one tick in the order given.
    for (auto& e : controls)
        e = e.clamped();
    std::stable_sort (controls.begin(), controls.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    auto record = clip->record;
    record.notes = std::move (notes);
    record.controls = std::move (controls);
    if (record == clip->record)
        return false;
    return perform (editNamed (name).put (id, std::move (record)));
}

bool SongCommands::addTrack()
{
    const auto& a = base;
    if (a->numTracks >= MaxTracks)
        return false;
    auto edit = editNamed ("Add track");
    edit.numTracks = a->numTracks + 1;
    return perform (edit);
}

bool SongCommands::removeTrack()
{
    const auto& a = base;
    const int n = a->numTracks;
    if (n <= 1)
        return false;
    auto edit = editNamed ("Remove track");
    edit.numTracks = n - 1;
    // With four tracks, the clips on track 4 go and settings entry 3 is reset in the same step, so
    // one undo brings back both.
    for (const auto& clip : a->clips)
        if (clip->record.track == n)
            edit.remove (clip->id);
    // A header made anew starts at its defaults.
    auto settings = a->settings.tracks;
    settings[(size_t) n - 1] = {};
    edit.trackSettings = settings;
    return perform (edit);
}

bool SongCommands::toggleTrackMute (int track)
{
    const auto& a = base;
    // This only picks the step's name. The range is tested here as well because the list is
    // indexed before changeTrack can refuse the track.
    const bool on = track >= 1 && track <= MaxTracks && !a->settings.tracks[(size_t) track - 1].muted;
    return changeTrack (
        on ? "Mute track" : "Unmute track", track, [] (TrackSettings& s, int) { s.muted = !s.muted; }, 0);
}

bool SongCommands::toggleTrackSolo (int track)
{
    const auto& a = base;
    const bool on = track >= 1 && track <= MaxTracks && !a->settings.tracks[(size_t) track - 1].soloed;
    return changeTrack (
        on ? "Solo track" : "Unsolo track", track, [] (TrackSettings& s, int) { s.soloed = !s.soloed; }, 0);
}

bool SongCommands::setTrackInstrument (int track, int instrumentId)
{
    if (Instruments::nameOf (instrumentId) == nullptr)
        return false;
    return changeTrack (
        "Change instrument", track, [] (TrackSettings& s, int id) { s.instrument = id; }, instrumentId);
}

bool SongCommands::replaceClips (const juce::String& name,
                                 const std::vector<ClipRecord>& clips,
                                 int tracksNeeded,
                                 const juce::StringArray* instrumentNames,
                                 std::optional<SongTiming> timing)
{
    const auto& a = base;
    auto edit = editNamed (name);
    for (const auto& clip : a->clips)
        edit.remove (clip->id);
    for (const auto& c : clips)
        edit.put (song.newClipId(), c);

    auto settings = a->settings.tracks;
    // Only the instrument is written, so mute and solo carry over and tracks past the last name
    // keep their instrument. A lookup result below Piano becomes Piano.
    if (instrumentNames != nullptr)
        for (int i = 0; i < instrumentNames->size() && i < MaxTracks; ++i)
            settings[(size_t) i].instrument = std::max (Instruments::Piano, Instruments::idForName ((*instrumentNames)[i].toStdString()));
    edit.trackSettings = settings;
    // Tracks are added but not taken away: from 4 tracks, a need of 9 gives 9 and a need of 2
    // leaves 4.
    edit.numTracks = std::max (a->numTracks, std::min (tracksNeeded, MaxTracks));
    edit.timing = timing;
    return perform (edit);
}

SongCommands::MeterChange SongCommands::setMeter (TimeSignature meter)
{
    auto timing = base->settings.timing;
    if (!timing.setMeter (meter))
        return MeterChange::invalid;
    // A shorter bar shortens the timeline: 999 bars hold 3996 quarters in 4/4 but 2997 in 3/4, so
    // a clip ending at quarter 3000 blocks that change.
    if (ArrangementRules::lastClipEndQ (*base) > timing.maxTimelineQuarters())
        return MeterChange::clipsPastEnd;
    auto edit = editNamed ("Change meter");
    edit.timing = timing;
    if (perform (edit))
        return MeterChange::made;
    return song.version() != base->version ? MeterChange::movedOn : MeterChange::unchanged;
}

bool SongCommands::setTempo (double bpm)
{
    auto timing = base->settings.timing;
    // A bpm that is not finite leaves timing as it was, so the edit changes nothing and is
    // refused.
    timing.setTempo (bpm);
    auto edit = editNamed ("Change tempo");
    edit.timing = timing;
    return perform (edit);
}
} // namespace brevora
