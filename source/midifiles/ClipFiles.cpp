/*
 * Turns clips into MIDI files for writing to a folder: the name functions choose a target, the
 * build functions assemble the file in memory, and write puts it on disk. Both builders fill a
 * track in the same order, timing first, then instrument, notes and controller events, and close
 * it one tick after the latest end.
 */
#include "midifiles/ClipFiles.h"

#include "engine/ArrangementConstants.h"
#include "midifiles/MidiFileWriting.h"

namespace brevora::ClipFiles
{
juce::File singleClipFile (const juce::File& folder, int track, int startQ, juce::int64 timeMs)
{
    return folder.getChildFile ("VST_Clip_" + juce::String (track) + "_" + juce::String (startQ) + "_" + juce::String (timeMs) + ".mid");
}

juce::File multiClipFile (const juce::File& folder, juce::int64 timeMs)
{
    return folder.getChildFile ("VST_MultiClip_" + juce::String (timeMs) + ".mid");
}

std::optional<juce::MidiFile> buildSingle (const ClipView& clip, const SongTiming& timing)
{
    juce::MidiMessageSequence seq;
    MidiFileWriting::addSongTiming (seq, timing);
    MidiFileWriting::addInstrument (seq, 1, clip.instrument);
    // The notes pointer is dereferenced unchecked here and in buildMulti, so a clip must always
    // have a note list, even an empty one.
    const auto notesEnd = MidiFileWriting::addNotes (seq, 1, *clip.notes, 0).maxEnd;
    const auto controls = MidiFileWriting::addControls (seq, 1, clip.controls, 0);
    if (notesEnd == 0 && controls.count == 0)
        return std::nullopt;
    const auto maxEnd = std::max (notesEnd, controls.maxEnd);

    MidiFileWriting::finishTrack (seq, maxEnd + 1);
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (TicksPerQuarter);
    midi.addTrack (seq);
    return midi;
}

juce::MidiFile buildMulti (const std::vector<ClipView>& clips, const SongTiming& timing)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (TicksPerQuarter);

    // Taken over all clips, including those skipped below for having no content, so an empty clip
    // can still set where tick 0 lies.
    auto earliest = (juce::int64) std::numeric_limits<int>::max();
    for (const auto& clip : clips)
        earliest = std::min (earliest, (juce::int64) clip.startQ * TicksPerQuarter);

    for (const auto& clip : clips)
    {
        if (clip.notes->empty() && (clip.controls == nullptr || clip.controls->empty()))
            continue;
        // Clips at quarters 8 and 12 get offsets of 0 and 4 quarters.
        const auto offset = (juce::int64) clip.startQ * TicksPerQuarter - earliest;
        // Tracks above the last MIDI channel share it: track 20 goes out on channel 16.
        const int channel = juce::jlimit (1, MidiChannels, clip.track);
        juce::MidiMessageSequence seq;
        // Asks for the first track added, not the first clip, so the timing is still written when
        // the leading clips are empty.
        if (midi.getNumTracks() == 0)
            MidiFileWriting::addSongTiming (seq, timing);
        MidiFileWriting::addInstrument (seq, channel, clip.instrument);
        const auto maxEnd = std::max (MidiFileWriting::addNotes (seq, channel, *clip.notes, offset).maxEnd,
                                      MidiFileWriting::addControls (seq, channel, clip.controls, offset).maxEnd);
        MidiFileWriting::finishTrack (seq, maxEnd + 1);
        midi.addTrack (seq);
    }
    return midi;
}

juce::File write (const juce::MidiFile& midi, const juce::File& target)
{
    if (MidiFileWriting::writeAtomically (midi, target) && target.getSize() > 0)
        return target;
    return {};
}
} // namespace brevora::ClipFiles
