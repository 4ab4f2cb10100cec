/*
 * Builds the whole arrangement as one MIDI file in memory: a conductor track with name, tempo and
 * meter, then one track per song track, empty ones included. Clip positions in quarters become
 * tick offsets for the writing helpers, and the furthest end they report sets where the track
 * ends.
 */
#include "midifiles/ArrangementExport.h"

#include "engine/ArrangementConstants.h"
#include "midifiles/MidiFileWriting.h"

namespace brevora::ArrangementExport
{
juce::File defaultFile()
{
    return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("BrevoraVST_Export.mid");
}

juce::MidiFile build (int numTracks, const std::vector<ClipView>& clips, const SongTiming& timing)
{
    juce::MidiFile midi;
    midi.setTicksPerQuarterNote (TicksPerQuarter);

    juce::MidiMessageSequence conductor;
    conductor.addEvent (juce::MidiMessage::textMetaEvent (3, "Conductor"), 0.0);
    // The song's first meter and tempo, at tick 0, are the ones written.
    const auto meter = timing.firstMeter();
    conductor.addEvent (juce::MidiMessage::tempoMetaEvent (SongTiming::microsecondsPerQuarter (timing.firstTempo())), 0.0);
    conductor.addEvent (juce::MidiMessage::timeSignatureMetaEvent (meter.numerator, meter.denominator), 0.0);
    conductor.addEvent (juce::MidiMessage::endOfTrack(), 1.0);
    midi.addTrack (conductor);

    for (int t = 1; t <= numTracks; ++t)
    {
        // Track numbers never exceed 16, so the track is also the channel.
        const int channel = juce::jlimit (1, MidiChannels, t);
        juce::MidiMessageSequence seq;
        seq.addEvent (juce::MidiMessage::textMetaEvent (3, "Track " + juce::String (t)), 0.0);
        // The first clip listed for the track decides its instrument; a track without clips gets
        // none.
        for (const auto& clip : clips)
            if (clip.track == t)
            {
                MidiFileWriting::addInstrument (seq, channel, clip.instrument);
                break;
            }

        juce::int64 maxEnd = 0;
        for (const auto& clip : clips)
        {
            if (clip.track != t)
                continue;
            const auto offset = (juce::int64) clip.startQ * TicksPerQuarter;
            const auto added = MidiFileWriting::addNotes (seq, channel, *clip.notes, offset);
            const auto controls = MidiFileWriting::addControls (seq, channel, clip.controls, offset);
            maxEnd = std::max ({ maxEnd, added.maxEnd, controls.maxEnd });
        }

        // Nothing was written on this track, so it is given the length of the first bar instead of
        // ending at once.
        if (maxEnd == 0)
            maxEnd = timing.barTicks (0);
        MidiFileWriting::finishTrack (seq, maxEnd + 1);
        midi.addTrack (seq);
    }
    return midi;
}
} // namespace brevora::ArrangementExport
