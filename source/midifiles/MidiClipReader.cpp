#include "midifiles/MidiClipReader.h"

#include "engine/ArrangementConstants.h"
#include "engine/Instruments.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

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

namespace
{
    bool isBankSelectNumber (const juce::MidiMessage& m) noexcept
    {
        return m.isController() && (m.getControllerNumber() == 0 || m.getControllerNumber() == 32);
    }

    // Which events of a track are the bank select of a program change: a
    // control change 0 or 32 whose channel's next event, past other such
    // control changes, is a program change. One pass from the end.
    std::vector<bool> bankSelectsOf (const juce::MidiMessageSequence& track)
    {
        std::vector<bool> bank ((size_t) track.getNumEvents(), false);
        std::array<bool, MidiChannels> programNext {};
        for (int i = track.getNumEvents() - 1; i >= 0; --i)
        {
            const auto& m = track.getEventPointer (i)->message;
            const int channel = m.getChannel(); // 0 for meta and system events
            if (channel < 1)
                continue;
            auto& next = programNext[(size_t) channel - 1];
            if (isBankSelectNumber (m))
                bank[(size_t) i] = next;
            else
                next = m.isProgramChange();
        }
        return bank;
    }

    // The controller event a message is, when a clip keeps it: control
    // changes 0..119 (bank selects left out by the caller, bankSelectsOf),
    // pitch bend, channel pressure.
    std::optional<ControlEvent> controlEventOf (const juce::MidiMessage& m)
    {
        if (m.isController())
        {
            const int number = m.getControllerNumber();
            if (number > ControlEvent::MaxControllerNumber)
                return std::nullopt;
            return ControlEvent { 0, ControlType::controlChange, number, m.getControllerValue() };
        }
        if (m.isPitchWheel())
            return ControlEvent { 0, ControlType::pitchBend, 0, m.getPitchWheelValue() - 8192 };
        if (m.isChannelPressure())
            return ControlEvent { 0, ControlType::channelPressure, 0, m.getChannelPressureValue() };
        return std::nullopt;
    }

    // The channels (bit c - 1 for channel c) of a track's note-ons and of the
    // controller events a clip keeps.
    uint32_t channelsOfClipEvents (const juce::MidiMessageSequence& track, const std::vector<bool>& bank)
    {
        uint32_t used = 0;
        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (m.isNoteOn() || (!bank[(size_t) i] && controlEventOf (m).has_value()))
                used |= 1u << (m.getChannel() - 1);
        }
        return used;
    }
} // namespace

int channelSplitTrack (const juce::MidiFile& midi, int format)
{
    int found = -1;
    uint32_t channels = 0;
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;
        const auto used = channelsOfClipEvents (*track, bankSelectsOf (*track));
        if (used == 0)
            continue;
        if (found >= 0)
            return -1; // several tracks with notes or controller events: each is a clip
        found = i;
        channels = used;
    }
    if (found < 0)
        return -1;
    const bool severalChannels = (channels & (channels - 1)) != 0;
    const bool saveMidiShape = format == FormatTracks && midi.getNumTracks() == 1;
    return severalChannels || saveMidiShape ? found : -1;
}

namespace
{
    // The notes and controller events of one file track (of one channel,
    // when `channel` is 1..16), paired and rescaled as readClips describes.
    Result readTrack (const juce::MidiMessageSequence& track,
                      const std::vector<bool>& bank,
                      int channel,
                      int tpq,
                      std::vector<Pending>& events,
                      std::array<std::vector<size_t>, 256>& waiting,
                      size_t& totalNotes,
                      size_t& totalControls,
                      int& droppedNotes,
                      std::vector<MidiNote>& notes,
                      std::vector<ControlEvent>& controls)
    {
        events.clear();
        controls.clear();
        for (auto& w : waiting)
            w.clear();

        for (int i = 0; i < track.getNumEvents(); ++i)
        {
            const auto& m = track.getEventPointer (i)->message;
            if (channel > 0 && m.getChannel() != channel)
                continue;
            if (bank[(size_t) i])
                continue;
            if (auto control = controlEventOf (m))
            {
                const auto t = truncatedTick (m.getTimeStamp());
                if (!t)
                    return Result::unreadable;
                const auto tick = *t * TicksPerQuarter / tpq;
                if (tick > maxInt)
                    return Result::unreadable;
                if (++totalControls > (size_t) MaxArrangementControls)
                    return Result::tooLarge;
                control->tick = (int) tick;
                controls.push_back (*control);
            }
            else if (m.isNoteOn()) // velocity above 0
            {
                const auto t = truncatedTick (m.getTimeStamp());
                if (!t)
                    return Result::unreadable;
                // A damaged file may carry note numbers up to 255 in its data
                // bytes; no instrument has such a key.
                if (m.getNoteNumber() > 127)
                {
                    ++droppedNotes;
                    continue;
                }
                waiting[(size_t) m.getNoteNumber()].push_back (events.size());
                events.push_back ({ m.getNoteNumber(), std::min ((int) m.getVelocity(), 127), *t });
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

        notes.clear();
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
        return Result::clips;
    }
} // namespace

Result readClips (const juce::MidiFile& midi, std::vector<ClipData>& out, ReadDetails* details, int format)
{
    const int tpq = midi.getTimeFormat() > 0 ? midi.getTimeFormat() : 480;
    const int split = channelSplitTrack (midi, format);

    std::vector<ClipData> clips;
    std::vector<Pending> events;
    std::array<std::vector<size_t>, 256> waiting;
    std::vector<MidiNote> notes;
    std::vector<ControlEvent> controls;
    size_t totalNotes = 0, totalControls = 0;
    int droppedNotes = 0;

    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;

        // One clip a channel for the track channelSplitTrack names (a format
        // 0 file, or our own Save MIDI); one clip a track otherwise.
        const auto bank = bankSelectsOf (*track);
        const int firstChannel = i == split ? 1 : 0, lastChannel = i == split ? MidiChannels : 0;
        for (int channel = firstChannel; channel <= lastChannel; ++channel)
        {
            const auto read =
                readTrack (*track, bank, channel, tpq, events, waiting, totalNotes, totalControls, droppedNotes, notes, controls);
            if (read != Result::clips)
                return read;
            // A track of controller events alone is a clip too: nothing the
            // file holds for a channel is lost.
            if (notes.empty() && controls.empty())
                continue;
            if ((int) clips.size() >= MaxArrangementClips)
                return Result::tooLarge;
            clips.push_back (clipInPlace (i == split ? channel : i + 1, std::move (notes), std::move (controls)));
            notes = {};
            controls = {};
        }
    }

    if (details != nullptr)
    {
        details->droppedNotes = droppedNotes;
        details->timing = timingOf (midi);
    }
    out = std::move (clips);
    return out.empty() ? Result::noNotes : Result::clips;
}

namespace
{
    // A time signature a song can hold; the denominator byte is a power of two.
    std::optional<TimeSignature> meterOf (const juce::MidiMessage& m)
    {
        if (!m.isTimeSignatureMetaEvent() || m.getMetaEventLength() < 2)
            return std::nullopt;
        const auto* d = m.getMetaEventData();
        if (d[1] > 4)
            return std::nullopt;
        const TimeSignature meter { d[0], 1 << d[1] };
        return meter.isValid() ? std::optional<TimeSignature> (meter) : std::nullopt;
    }

    // A set-tempo event's beats per minute, as a song holds them.
    std::optional<double> tempoOf (const juce::MidiMessage& m)
    {
        if (!m.isTempoMetaEvent() || m.getMetaEventLength() < 3)
            return std::nullopt;
        const auto* d = m.getMetaEventData();
        const int microseconds = (d[0] << 16) | (d[1] << 8) | d[2];
        if (microseconds <= 0)
            return std::nullopt;
        SongTiming held;
        held.setTempo (60000000.0 / microseconds);
        return held.firstTempo();
    }

    bool sameValue (const TimeSignature& a, const TimeSignature& b) noexcept { return a == b; }
    // Both rounded to hundredths the same way: equal tempos are equal doubles.
    bool sameValue (double a, double b) noexcept { return juce::exactlyEqual (a, b); }

    // The first value of one kind of event (the earliest tick, the lower
    // track at one tick) and the earliest tick of another value.
    template <typename Value, typename Read>
    void
    firstAndChange (const juce::MidiFile& midi, int tpq, Read read, std::optional<Value>& first, bool& changes, juce::int64& changeTick)
    {
        juce::int64 firstTick = std::numeric_limits<juce::int64>::max();
        const auto eachEvent = [&midi, tpq, &read] (auto visit)
        {
            for (int i = 0; i < midi.getNumTracks(); ++i)
                if (const auto* track = midi.getTrack (i))
                    for (const auto* holder : *track)
                        if (const auto value = read (holder->message))
                            if (const auto t = truncatedTick (holder->message.getTimeStamp()))
                                visit (*value, *t * TicksPerQuarter / tpq);
        };
        eachEvent (
            [&] (const Value& value, juce::int64 tick)
            {
                if (tick < firstTick)
                {
                    first = value;
                    firstTick = tick;
                }
            });
        eachEvent (
            [&] (const Value& value, juce::int64 tick)
            {
                if (sameValue (value, *first))
                    return;
                changes = true;
                changeTick = changeTick < 0 ? tick : std::min (changeTick, tick);
            });
    }
} // namespace

FileTiming timingOf (const juce::MidiFile& midi)
{
    const int tpq = midi.getTimeFormat() > 0 ? midi.getTimeFormat() : 480;
    FileTiming timing;
    firstAndChange (midi, tpq, meterOf, timing.meter, timing.meterChanges, timing.firstChangeTick);
    firstAndChange (midi, tpq, tempoOf, timing.tempo, timing.tempoChanges, timing.firstChangeTick);
    return timing;
}

std::vector<int> instrumentsOf (const juce::MidiFile& midi, int format)
{
    const int split = channelSplitTrack (midi, format);
    // By file track index, or by channel for a track read one clip a channel.
    std::vector<int> result ((size_t) (split >= 0 ? MidiChannels : std::max (0, midi.getNumTracks())), 0);
    for (int i = 0; i < midi.getNumTracks(); ++i)
    {
        const auto* track = midi.getTrack (i);
        if (track == nullptr)
            continue;
        for (int channel = (i == split ? 1 : 0); channel <= (i == split ? MidiChannels : 0); ++channel)
        {
            int bank = 0;
            for (const auto* holder : *track)
            {
                const auto& m = holder->message;
                if (channel > 0 && m.getChannel() != channel)
                    continue;
                if (m.isNoteOn())
                    break;
                if (m.isController() && m.getControllerNumber() == 0)
                    bank = m.getControllerValue();
                if (m.isProgramChange())
                {
                    result[(size_t) (channel > 0 ? channel - 1 : i)] =
                        Instruments::idForProgram (m.getProgramChangeNumber() + 1, bank == 120);
                    break;
                }
            }
        }
    }
    return result;
}

std::optional<juce::MidiFile> loadFile (const juce::File& file, int* format)
{
    if (!file.existsAsFile() || file.getSize() > MaxFileBytes)
        return std::nullopt;

    juce::FileInputStream stream (file);
    juce::MidiFile midi;
    int type = FormatTracks;
    if (!stream.openedOk() || !midi.readFrom (stream, true, &type))
        return std::nullopt;
    if (format != nullptr)
        *format = type;
    return midi;
}

Result readFile (const juce::File& file, std::vector<ClipData>& out)
{
    int format = FormatTracks;
    const auto midi = loadFile (file, &format);
    return midi.has_value() ? readClips (*midi, out, nullptr, format) : Result::notMidi;
}
} // namespace brevora::MidiClipReader
