#include "midifiles/MidiFileWriting.h"

#include "engine/Instruments.h"

#include "engine/AtomicFile.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace brevora::MidiFileWriting
{
namespace
{
    // Every delta must fit the four bytes of a variable-length quantity.
    constexpr juce::int64 maxTick = 0x0ffffffe;

    bool addNote (juce::MidiMessageSequence& seq, int channel, const MidiNote& note, juce::int64 start, juce::int64& end)
    {
        end = start + note.lengthTicks;
        if (start < 0 || end < 0 || start > maxTick || end > maxTick)
            return false;

        auto* on = seq.addEvent (juce::MidiMessage::noteOn (channel, note.pitch & 0x7f, (juce::uint8) note.velocity), (double) start);
        // The note's own note-off, known by identity: the sequence keeps its
        // events in time order, where notes of one pitch may interleave.
        on->noteOffObject = seq.addEvent (juce::MidiMessage::noteOff (channel, note.pitch & 0x7f), (double) end);
        return true;
    }

    // Where notes of one pitch overlap on a channel, a note-on over a sounding
    // note ends that note first (its note-off moves there, just before the
    // note-on), so that the ended note's own note-off can never cut the note
    // that took over. A track without such overlaps is left exactly as it is.
    void endOverlappedNotes (juce::MidiMessageSequence& seq)
    {
        struct Note
        {
            int on, off, key;
            double start;
        };
        std::vector<Note> notes;
        const int count = seq.getNumEvents();
        std::unordered_map<const juce::MidiMessageSequence::MidiEventHolder*, int> indexOf;
        indexOf.reserve ((size_t) count);
        for (int i = 0; i < count; ++i)
            indexOf.emplace (seq.getEventPointer (i), i);
        for (int i = 0; i < count; ++i)
        {
            const auto* holder = seq.getEventPointer (i);
            const auto& on = holder->message;
            if (!on.isNoteOn() || holder->noteOffObject == nullptr)
                continue;
            if (const auto off = indexOf.find (holder->noteOffObject); off != indexOf.end())
                notes.push_back ({ i, off->second, on.getChannel() * 128 + on.getNoteNumber(), on.getTimeStamp() });
        }
        std::stable_sort (notes.begin(),
                          notes.end(),
                          [] (const Note& a, const Note& b) { return std::tie (a.key, a.start, a.on) < std::tie (b.key, b.start, b.on); });

        std::vector<double> time ((size_t) count), rank ((size_t) count);
        for (int i = 0; i < count; ++i)
        {
            time[(size_t) i] = seq.getEventPointer (i)->message.getTimeStamp();
            rank[(size_t) i] = i;
        }
        bool anyCut = false;
        for (size_t n = 0; n + 1 < notes.size(); ++n)
        {
            const auto& a = notes[n];
            const auto& b = notes[n + 1];
            if (a.key != b.key || !(b.start < time[(size_t) a.off]))
                continue;
            time[(size_t) a.off] = b.start;
            rank[(size_t) a.off] = b.on - 0.5;
            anyCut = true;
        }
        if (!anyCut)
            return;

        std::vector<int> order ((size_t) count);
        for (int i = 0; i < count; ++i)
            order[(size_t) i] = i;
        std::stable_sort (order.begin(),
                          order.end(),
                          [&] (int x, int y)
                          { return std::tie (time[(size_t) x], rank[(size_t) x]) < std::tie (time[(size_t) y], rank[(size_t) y]); });

        juce::MidiMessageSequence ordered;
        for (const int i : order)
        {
            auto message = seq.getEventPointer (i)->message;
            message.setTimeStamp (time[(size_t) i]);
            ordered.addEvent (message);
        }
        seq.swapWith (ordered);
    }

    bool isControlEvent (const juce::MidiMessage& m) noexcept { return m.isController() || m.isPitchWheel() || m.isChannelPressure(); }

    // In a time-ordered track, moves every controller event that follows a
    // note-on of its own tick to just before the first note-on there, the
    // controller events keeping their order. A track where none does is left
    // exactly as it is.
    void putControlsBeforeNoteOns (juce::MidiMessageSequence& seq)
    {
        const int count = seq.getNumEvents();
        const auto message = [&seq] (int i) -> const juce::MidiMessage& { return seq.getEventPointer (i)->message; };
        std::vector<int> order;
        order.reserve ((size_t) count);
        for (int first = 0; first < count;)
        {
            int end = first;
            while (end < count && juce::exactlyEqual (message (end).getTimeStamp(), message (first).getTimeStamp()))
                ++end;
            // Within a tick: what comes before its first note-on, then the
            // controller events after it, then the rest.
            int firstOn = first;
            while (firstOn < end && !message (firstOn).isNoteOn())
                ++firstOn;
            for (int i = first; i < firstOn; ++i)
                order.push_back (i);
            for (int i = firstOn; i < end; ++i)
                if (isControlEvent (message (i)))
                    order.push_back (i);
            for (int i = firstOn; i < end; ++i)
                if (!isControlEvent (message (i)))
                    order.push_back (i);
            first = end;
        }
        if (std::is_sorted (order.begin(), order.end()))
            return;

        juce::MidiMessageSequence ordered;
        for (const int i : order)
            ordered.addEvent (message (i));
        seq.swapWith (ordered);
    }
} // namespace

AddedNotes addControls (juce::MidiMessageSequence& seq, int channel, const std::vector<ControlEvent>* controls, juce::int64 offset)
{
    AddedNotes added;
    if (controls == nullptr || controls->empty())
        return added;
    // Each goes after what the track already has at its tick; events of one
    // tick keep their order.
    for (const auto& e : *controls)
    {
        const auto tick = offset + e.tick;
        if (tick < 0 || tick > maxTick)
            continue;
        uint8_t bytes[3] {};
        int size = 0;
        e.toBytes (channel, bytes, size);
        seq.addEvent (juce::MidiMessage (bytes, size, (double) tick));
        ++added.count;
        added.maxEnd = std::max (added.maxEnd, tick);
    }
    return added;
}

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

void addSongTiming (juce::MidiMessageSequence& seq, const SongTiming& timing)
{
    if (timing.isDefault())
        return;
    const auto meter = timing.firstMeter();
    seq.addEvent (juce::MidiMessage::tempoMetaEvent (SongTiming::microsecondsPerQuarter (timing.firstTempo())), 0.0);
    seq.addEvent (juce::MidiMessage::timeSignatureMetaEvent (meter.numerator, meter.denominator), 0.0);
}

void orderNotes (juce::MidiMessageSequence& seq)
{
    endOverlappedNotes (seq);
    putControlsBeforeNoteOns (seq);
    seq.updateMatchedPairs();
    seq.sort();
}

void finishTrack (juce::MidiMessageSequence& seq, juce::int64 endOfTrackTick)
{
    orderNotes (seq);
    seq.addEvent (juce::MidiMessage::endOfTrack(), (double) endOfTrackTick);
}

bool writeAtomically (const juce::MidiFile& midi, const juce::File& target)
{
    juce::MemoryOutputStream bytes;
    return midi.writeTo (bytes, 1) && writeFileAtomically (bytes.getData(), bytes.getDataSize(), target);
}
} // namespace brevora::MidiFileWriting
