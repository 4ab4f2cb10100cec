#include "midifiles/SongImport.h"

#include "engine/ArrangementRules.h"
#include "engine/Counted.h"
#include "engine/Instruments.h"
#include "midifiles/ArrangementFit.h"

#include <algorithm>

namespace brevora
{
namespace
{
    juce::String meterAndTempoText (const SongTiming& timing)
    {
        return timing.firstMeter().toString() + " at " + SongTiming::tempoText (timing.firstTempo()) + " bpm";
    }

    // The lines a load or a drop that set the song's meter and tempo from a
    // file adds to its message: what the song took (when that changed it),
    // and that the file changes them later, which a song cannot follow.
    juce::StringArray timingLines (const MidiClipReader::FileTiming& file, const SongTiming& before, const SongTiming& after)
    {
        juce::StringArray lines;
        if (after != before)
        {
            const bool meter = file.meter.has_value(), tempo = file.tempo.has_value();
            lines.add ("The song is now in " + meterAndTempoText (after) +
                       (meter && tempo ? ", as the file sets."
                        : meter        ? ": the file sets the meter, not the tempo."
                        : tempo        ? ": the file sets the tempo, not the meter."
                                       : ": the file sets no meter or tempo, so the MIDI standard's."));
        }
        if (file.changesLater())
        {
            const auto what = file.meterChanges && file.tempoChanges ? "meter and tempo" : (file.meterChanges ? "meter" : "tempo");
            lines.add ("The file changes its " + juce::String (what) + " later (first at its bar " + juce::String (file.firstChangeBar()) +
                       "): the song keeps one meter and tempo, the file's first (" + meterAndTempoText (after) + ").");
        }
        return lines;
    }

    SongImport::Message loadFailed (const juce::File& file, const juce::String& why = {})
    {
        return { "Load Failed", "Failed to load MIDI file: " + file.getFileName() + why, true };
    }
} // namespace

bool SongImport::isMidiFileName (const juce::String& path) { return path.endsWithIgnoreCase (".mid") || path.endsWithIgnoreCase (".midi"); }

SongImport::Load SongImport::planLoad (const Arrangement& shown, const juce::File& file, MidiManager& reader)
{
    Load load;
    if (!file.existsAsFile())
        return load;

    std::vector<ClipData> list;
    MidiClipReader::Result result;
    std::vector<int> instruments;
    MidiClipReader::ReadDetails details;
    if (!reader.loadMidiFile (file, list, &result, &instruments, &details))
    {
        // A file larger than an arrangement keeps is refused as a whole: the
        // next reload of the saved state would otherwise drop part of it.
        load.outcome = Load::Outcome::refused;
        load.message = loadFailed (file,
                                   result == MidiClipReader::Result::tooLarge
                                       ? "\nIt holds more clips, notes or controller events than an arrangement keeps (" +
                                             MidiManager::limitsWithControlsText() + ")."
                                       : juce::String());
        return load;
    }

    // The song takes the file's first meter and tempo, in the same step as
    // its clips; a file that sets neither is 4/4 at 120 bpm, as the MIDI
    // standard has it.
    const auto timing = details.timing.songTiming();
    const int endQuarter = timing.maxTimelineQuarters();

    // Every clip that comes in can be seen and reached; what could not be
    // is said in the message.
    const auto fitted = ArrangementFit::fit (list, MaxTracks, endQuarter);
    const auto changes = fitted.describe (MaxTracks, endQuarter, timing).joinIntoString ("\n");
    if (list.empty())
    {
        load.outcome = Load::Outcome::refused;
        load.message = loadFailed (file, "\nNothing in it fits the editor:\n" + changes);
        return load;
    }

    // Tracks whose file track selects an instrument take it (so that our own
    // files come back as they were written); the others keep theirs.
    for (size_t t = 0; t < (size_t) MaxTracks; ++t)
    {
        const int chosen = t < instruments.size() ? instruments[t] : 0;
        load.instrumentNames.add (Instruments::nameOf (chosen > 0 ? chosen : shown.settings.tracks[t].instrument));
    }
    // Every clip shows in its own lane: the tracks grow to the highest one
    // (a song saved with Save MIDI comes back on the tracks it was saved from).
    for (const auto& c : list)
        load.tracksNeeded = std::max (load.tracksNeeded, c.track);

    auto message = "Successfully loaded: " + file.getFileName();
    if (fitted.changedAnything())
        message << "\n" << changes;
    for (const auto& line : timingLines (details.timing, shown.settings.timing, timing))
        message << "\n" << line;
    if (const auto dropped = MidiManager::droppedNotesText (details); dropped.isNotEmpty())
        message << "\n" << dropped;

    load.outcome = Load::Outcome::replaceClips;
    load.message = { "MIDI Loaded", message };
    load.clips = std::move (list);
    load.timing = timing;
    return load;
}

SongImport::Drop SongImport::planDrop (const Arrangement& shown, const juce::String& path, int track, int quarter, MidiManager& reader)
{
    Drop drop;
    if (!isMidiFileName (path) || !juce::File::isAbsolutePath (path) || !juce::File (path).existsAsFile())
        return drop;

    std::vector<ClipData> list;
    MidiClipReader::ReadDetails details;
    if (!reader.loadMidiFile (juce::File (path), list, nullptr, nullptr, &details) || list.empty())
        return drop;

    // Placed by the drop point, the music keeps where it sits in its bar
    // (of the file's meter).
    auto first = ArrangementFit::fromBarOfFirstNote (list.front(), details.timing.songTiming());
    // A song without clips takes the file's meter and tempo (keeping what
    // the file does not set) in the step that adds the clip; a song with
    // clips keeps its own.
    const auto& before = shown.settings.timing;
    const bool takesFileTiming = shown.clips.empty() && quarter < details.timing.songTiming (before).maxTimelineQuarters();
    const auto timing = takesFileTiming ? details.timing.songTiming (before) : before;
    const int endQuarter = timing.maxTimelineQuarters();
    if (!ArrangementRules::hasRoomFor (shown, first.notes.size(), 1, first.controls.size()))
    {
        drop.outcome = Drop::Outcome::refused;
        drop.refusal = { "Drop Refused",
                         "Cannot add this clip: the arrangement would hold more than it keeps (" + MidiManager::limitsWithControlsText() +
                             ")." };
        return drop;
    }
    int len = std::max (1, first.lengthQ);
    // The timeline grows to hold a long file; only its far end cuts it,
    // and the notes that would start past the cut are left out.
    int cutNotes = 0, cutControls = 0;
    if (quarter + len > endQuarter)
    {
        len = endQuarter - quarter;
        cutNotes = ArrangementFit::keepNotesStartingWithin (first, len, &cutControls);
    }

    if (ArrangementRules::overlaps (shown, track, quarter, len))
    {
        drop.outcome = Drop::Outcome::refused;
        drop.refusal = { "Overlap Detected", "Cannot place MIDI clip here - overlaps with existing clip." };
        return drop;
    }

    // The controller events come in with the notes, as one step.
    drop.outcome = Drop::Outcome::addClip;
    drop.clip = { track, quarter, len, std::move (first.notes), false, std::move (first.controls) };
    drop.timing = timing;
    if (cutNotes > 0)
        drop.leftOut.add ("The clip ends at bar " + juce::String (MaxTimelineBars) + ": " + counted (cutNotes, "note", "notes") +
                          " after it left out.");
    if (cutControls > 0)
        drop.leftOut.add ("The clip ends at bar " + juce::String (MaxTimelineBars) + ": " +
                          counted (cutControls, "controller event", "controller events") + " after it left out.");
    if (const auto dropped = MidiManager::droppedNotesText (details); dropped.isNotEmpty())
        drop.leftOut.add (dropped);
    if (takesFileTiming)
        drop.timingLines = timingLines (details.timing, before, timing);
    return drop;
}

SongImport::Message SongImport::Drop::toldAfter (bool added) const
{
    const auto timingNotes = added ? timingLines : juce::StringArray();
    if (!leftOut.isEmpty())
        return { "Dropped In Part", (leftOut.joinIntoString ("\n") + "\n" + timingNotes.joinIntoString ("\n")).trimEnd() };
    if (!timingNotes.isEmpty())
        return { "MIDI File Dropped", timingNotes.joinIntoString ("\n") };
    return {};
}
} // namespace brevora
