#include "midifiles/MidiFileWriting.h"

#include "engine/Instruments.h"

#include "engine/AtomicFile.h"

namespace brevora::MidiFileWriting
{
namespace
{
    bool addNote (juce::MidiMessageSequence& seq, int channel, const MidiNote& note, juce::int64 start, juce::int64& end)
    {
        end = start + note.lengthTicks;
        // Every delta must fit the four bytes of a variable-length quantity.
        constexpr juce::int64 maxTick = 0x0ffffffe;
        if (start < 0 || end < 0 || start > maxTick || end > maxTick)
            return false;

        seq.addEvent (juce::MidiMessage::noteOn (channel, note.pitch & 0x7f, (juce::uint8) note.velocity), (double) start);
        seq.addEvent (juce::MidiMessage::noteOff (channel, note.pitch & 0x7f), (double) end);
        return true;
    }

} // namespace

AddedNotes addNotes (juce::MidiMessageSequence& seq, int channel, const std::vector<MidiNote>& notes, juce::int64 offset)
{
    AddedNotes added;
    for (const auto& note : notes)
    {
        juce::int64 end = 0;
        if (addNote (seq, channel, note, offset + note.startTick, end))
        {
            ++added.count;
            added.maxEnd = std::max (added.maxEnd, end);
        }
    }
    return added;
}

void addInstrument (juce::MidiMessageSequence& seq, int channel, int instrument)
{
    if (instrument == Instruments::Piano || Instruments::nameOf (instrument) == nullptr)
        return;
    const auto selection = Instruments::selectionFor (instrument, channel);
    for (size_t m = 0; m < selection.messages.size(); ++m)
        seq.addEvent (juce::MidiMessage (selection.messages[m].data(), Instruments::Selection::sizes[m]), 0.0);
}

void finishTrack (juce::MidiMessageSequence& seq, juce::int64 endOfTrackTick)
{
    seq.updateMatchedPairs();
    seq.sort();
    seq.addEvent (juce::MidiMessage::endOfTrack(), (double) endOfTrackTick);
}

bool writeAtomically (const juce::MidiFile& midi, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    return midi.writeTo (bytes, 1) && writeFileAtomically (bytes.getData(), bytes.getDataSize(), target);
}
} // namespace brevora::MidiFileWriting
