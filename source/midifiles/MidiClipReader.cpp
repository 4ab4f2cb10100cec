#include "midifiles/MidiClipReader.h"

#include "engine/ArrangementConstants.h"
#include "engine/Instruments.h"

#include <array>
#include <cmath>

namespace brevora::MidiClipReader
{
namespace
{
    constexpr juce::int64 maxInt = std::numeric_limits<juce::int32>::max();

    // A note-on waiting for, or paired with, its note-off; in note-on order.
    struct Pending
    {
        int pitch;
        int velocity;
        juce::int64 onTick;
        juce::int64 offTick = -1; // -1 while unpaired
    };

    std::optional<juce::int64> truncatedTick (double time)
    {
        // Beyond 2^53 a double no longer holds whole ticks; no real file gets near.
        if (!std::isfinite (time) || time < 0.0 || time > 9.0e15)
            return std::nullopt;
        return (juce::int64) time;
    }
} // namespace

Result readClips (const juce::MidiFile& midi, std::vector<ClipData>& out)
{
    const int tpq = midi.getTimeFormat() > 0 ? midi.getTimeFormat() : 480;

    std::vector<ClipData> clips;
    std::vector<Pending> events;
    // Per note number, the unpaired note-ons. A damaged file may carry note
    // numbers up to 255 in its data bytes; they pair only among themselves.
    std::array<std::vector<size_t>, 256> waiting;
    size_t totalNotes = 0;

    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;

        events.clear();
        for (auto& w : waiting)
            w.clear();

        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            if (m.isNoteOn()) // velocity above 0
            {
                const auto t = truncatedTick (m.getTimeStamp());
                if (!t)
                    return Result::unreadable;
                waiting[(size_t) m.getNoteNumber()].push_back (events.size());
                events.push_back ({ m.getNoteNumber(), (int) m.getVelocity(), *t });
            }
            else if (m.isNoteOff (true))
            {
                auto& w = waiting[(size_t) m.getNoteNumber()];
                if (w.empty())
                    continue;
                const auto t = truncatedTick (m.getTimeStamp());
                if (!t)
                    return Result::unreadable;
                // The first later note-off of a pitch ends every note-on of
                // that pitch still waiting, whatever their channels.
                for (auto index : w)
                    events[index].offTick = *t;
                w.clear();
            }
        }

        std::vector<MidiNote> notes;
        for (const auto& e : events)
        {
            const auto len = e.offTick - e.onTick;
            if (e.offTick < 0 || len <= 0)
                continue;
            const auto start = e.onTick * TicksPerQuarter / tpq;
            const auto length = len * TicksPerQuarter / tpq;
            if (start > maxInt || length > maxInt || start + length > maxInt)
                return Result::unreadable;
            if (++totalNotes > (size_t) MaxArrangementNotes)
                return Result::tooLarge;
            notes.push_back ({ e.pitch, (int) start, (int) length, e.velocity });
        }
        if (notes.empty())
            continue;
        if ((int) clips.size() >= MaxArrangementClips)
            return Result::tooLarge;
        clips.push_back (clipInPlace (i + 1, std::move (notes)));
    }

    out = std::move (clips);
    return out.empty() ? Result::noNotes : Result::clips;
}

std::vector<int> instrumentsOf (const juce::MidiFile& midi)
{
    std::vector<int> result ((size_t) std::max (0, midi.getNumTracks()), 0);
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;
        int bank = 0;
        for (const auto* holder : *track)
        {
            const auto& m = holder->message;
            if (m.isNoteOn())
                break;
            if (m.isController() && m.getControllerNumber() == 0)
                bank = m.getControllerValue();
            if (m.isProgramChange())
            {
                result[(size_t) i] = Instruments::idForProgram (m.getProgramChangeNumber() + 1, bank == 120);
                break;
            }
        }
    }
    return result;
}

std::optional<juce::MidiFile> loadFile (const juce::File& file)
{
    if (!file.existsAsFile() || file.getSize() > MaxFileBytes)
        return std::nullopt;

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    if (!stream.openedOk() || !midi.readFrom (stream, true))
        return std::nullopt;
    return midi;
}

Result readFile (const juce::File& file, std::vector<ClipData>& out)
{
    const auto midi = loadFile (file);
    return midi.has_value() ? readClips (*midi, out) : Result::notMidi;
}
} // namespace brevora::MidiClipReader
