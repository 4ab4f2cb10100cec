/*
 * Builds a single-track MIDI file from clips, and reads a MIDI file back into clips. Both public
 * builders reduce their tempo to microseconds per quarter and end in one private builder, which
 * puts tempo, meter, instruments, notes and controller events into one sequence, orders them and
 * closes the track. Saving passes that result, or its absence, to a file-local writer; loading
 * parses the file once and takes clips and instruments from the same parse. The chosen folder is
 * the only state held, and neither saving nor loading consults it.
 */
#include "midifiles/MidiManager.h"

#include "engine/ArrangementConstants.h"
#include "engine/Counted.h"
#include "midifiles/MidiFileWriting.h"

#include <array>

namespace brevora
{
MidiManager::MidiManager()
    : midiFolder (defaultFolder())
{
}

juce::File MidiManager::defaultFolder() { return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory(); }

void MidiManager::setMidiFolder (const juce::File& folder)
{
    if (folder.isDirectory())
        midiFolder = folder;
}

juce::File MidiManager::getMidiFolder() const { return midiFolder; }
juce::String MidiManager::getMidiFolderPath() const { return midiFolder.getFullPathName(); }
// Asks the disk again, since a folder that existed when it was set may be gone by now.
bool MidiManager::hasValidMidiFolder() const { return midiFolder.isDirectory(); }

std::optional<juce::MidiFile> MidiManager::buildSaveFile (const std::vector<ClipView>& clips, int bpm)
{
    if (bpm <= 0)
        return std::nullopt;
    // Whole-number division drops the fraction: 130 bpm gives 461538 microseconds.
    return buildSaveFile (clips, 60000000 / bpm, std::nullopt);
}

std::optional<juce::MidiFile> MidiManager::buildSaveFile (const std::vector<ClipView>& clips, const SongTiming& timing)
{
    // A 4/4 song's file had no meter before songs had one; it stays so at 120 bpm.
    return buildSaveFile (clips,
                          SongTiming::microsecondsPerQuarter (timing.firstTempo()),
                          timing.isDefault() ? std::nullopt : std::optional<TimeSignature> (timing.firstMeter()));
}

std::optional<juce::MidiFile>
MidiManager::buildSaveFile (const std::vector<ClipView>& clips, int microsecondsPerQuarter, std::optional<TimeSignature> meter)
{
    if (clips.empty())
        return std::nullopt;

    juce::MidiMessageSequence seq;
    seq.addEvent (juce::MidiMessage::tempoMetaEvent (microsecondsPerQuarter), 0.0);
    if (meter.has_value())
        seq.addEvent (juce::MidiMessage::timeSignatureMetaEvent (meter->numerator, meter->denominator), 0.0);

    // Each channel's instrument once, before its first note.
    std::array<bool, MidiChannels> selected {};
    // A pass of its own, so that the instrument events at tick 0 are in the sequence before any
    // note at tick 0. The first clip listed on a channel decides its instrument; tracks above the
    // last channel are clamped onto it and share that choice.
    for (const auto& clip : clips)
    {
        const int channel = juce::jlimit (1, MidiChannels, clip.track);
        if (!std::exchange (selected[(size_t) channel - 1], true))
            MidiFileWriting::addInstrument (seq, channel, clip.instrument);
    }

    int eventCount = 0;
    for (const auto& clip : clips)
    {
        const int channel = juce::jlimit (1, MidiChannels, clip.track);
        // Widened before multiplying, so that a far start cannot overflow an int.
        const auto offset = (juce::int64) clip.startQ * TicksPerQuarter;
        eventCount += MidiFileWriting::addNotes (seq, channel, *clip.notes, offset).count;
        eventCount += MidiFileWriting::addControls (seq, channel, clip.controls, offset).count;
    }
    // Counts what was really added, so clips whose events were all out of range give no file
    // either.
    if (eventCount == 0)
        return std::nullopt;

    MidiFileWriting::orderNotes (seq);
    // After ordering, which can move note-offs earlier; a last event at tick 960 puts the end of
    // track at 961.
    seq.addEvent (juce::MidiMessage::endOfTrack(), seq.getEndTime() + 1.0);

    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (TicksPerQuarter);
    midi.addTrack (seq);
    return midi;
}

namespace
{
    bool writeSaveFile (const juce::String& path, const std::optional<juce::MidiFile>& midi)
    {
        if (!midi.has_value() || !juce::File::isAbsolutePath (path))
            return false;
        auto file = juce::File (path);
        if (!file.hasFileExtension (".mid;.midi"))
            file = file.withFileExtension (".mid");
        return MidiFileWriting::writeAtomically (*midi, file);
    }
} // namespace

bool MidiManager::saveClipsToMidiFile (const juce::String& path, const std::vector<ClipView>& clips, const SongTiming& timing)
{
    return writeSaveFile (path, buildSaveFile (clips, timing));
}

bool MidiManager::loadMidiFile (const juce::File& file,
                                std::vector<ClipData>& out,
                                MidiClipReader::Result* why,
                                std::vector<int>* instruments,
                                MidiClipReader::ReadDetails* details)
{
    int format = MidiClipReader::FormatTracks;
    const auto midi = MidiClipReader::loadFile (file, &format);
    // Both reads get the header's format, so that clips and instruments agree on whether a track
    // is split by channel.
    const auto result = midi.has_value() ? MidiClipReader::readClips (*midi, out, details, format) : MidiClipReader::Result::notMidi;
    if (why != nullptr)
        *why = result;
    // Filled whenever the file parsed, even if no clips came out; otherwise left untouched.
    if (instruments != nullptr && midi.has_value())
        *instruments = MidiClipReader::instrumentsOf (*midi, format);
    return result == MidiClipReader::Result::clips;
}

juce::String MidiManager::droppedNotesText (const MidiClipReader::ReadDetails& details)
{
    if (details.droppedNotes == 0)
        return {};
    return counted (details.droppedNotes, "note", "notes") + " with key numbers beyond 127 (a damaged file) left out.";
}

juce::String MidiManager::limitsText()
{
    return "at most " + juce::String (MaxArrangementClips) + " clips and " + juce::String (MaxArrangementNotes) + " notes";
}

juce::String MidiManager::limitsWithControlsText()
{
    return "at most " + juce::String (MaxArrangementClips) + " clips, " + juce::String (MaxArrangementNotes) + " notes and " +
           juce::String (MaxArrangementControls) + " controller events";
}
} // namespace brevora
