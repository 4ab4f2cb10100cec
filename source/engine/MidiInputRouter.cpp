#include "engine/MidiInputRouter.h"

#include "engine/MidiAppend.h"
#include "engine/MidiOutputBuffer.h"

#include <limits>

namespace brevora
{
namespace
{
    constexpr uint8_t NoteOff = 0x80, NoteOn = 0x90, PolyPressure = 0xa0, Controller = 0xb0, ChannelPressure = 0xd0, PitchBend = 0xe0;
    constexpr int BankSelect = 0, BankSelectLsb = 32, LastRecordedController = 119;

    bool isNoteOn (const std::array<uint8_t, 3>& b) noexcept { return (b[0] & 0xf0) == NoteOn && b[2] > 0; }
    bool isNoteOff (const std::array<uint8_t, 3>& b) noexcept { return (b[0] & 0xf0) == NoteOff || ((b[0] & 0xf0) == NoteOn && b[2] == 0); }
    // Bank select belongs to the track's instrument, the channel-mode
    // messages (120..127) to the receiver: neither is part of a clip.
    inline bool isRecorded (const std::array<uint8_t, 3>& b) noexcept
    {
        const int type = b[0] & 0xf0;
        if (type == Controller)
            return b[1] <= LastRecordedController && b[1] != BankSelect && b[1] != BankSelectLsb;
        return type == NoteOff || type == NoteOn || type == ChannelPressure || type == PitchBend;
    }
    // Program changes and bank selects never pass: the track's instrument rules.
    inline bool isPassedThrough (const std::array<uint8_t, 3>& b) noexcept
    {
        const int type = b[0] & 0xf0;
        if (type == Controller)
            return b[1] != BankSelect && b[1] != BankSelectLsb;
        return type != 0xc0 && type != 0xf0;
    }

    // What holds a channel until it is let go: the pedals (sustain,
    // sostenuto, soft; up at 0), one bit each, then the pitch wheel and
    // channel pressure.
    constexpr std::array<uint8_t, 3> RestingControllers { 64, 66, 67 };
    constexpr uint8_t WheelMoved = 1 << RestingControllers.size(), PressureMoved = WheelMoved << 1;
} // namespace

MidiInputRouter::MidiInputRouter() { scratch.ensureSize ((size_t) MidiOutputBuffer::MaxBlockBytes + 1024); }

int MidiInputRouter::trackFor (int channel, uint16_t armed) noexcept
{
    if (armed == 0)
        return 0;
    if (channel >= 1 && channel <= MaxTracks && (armed & (1u << (channel - 1))) != 0)
        return channel;
    for (int t = 0; t < MaxTracks; ++t)
        if ((armed & (1u << t)) != 0)
            return t + 1;
    return 0;
}

void MidiInputRouter::capture (const juce::MidiBuffer& input) noexcept
{
    numCaptured = 0;
    for (const auto m : input)
    {
        if (m.numBytes < 1 || m.numBytes > 3 || m.data[0] < 0x80 || m.data[0] >= 0xf0)
            continue;
        const std::array<uint8_t, 3> bytes { m.data[0],
                                             m.numBytes > 1 ? m.data[1] : (uint8_t) 0,
                                             m.numBytes > 2 ? m.data[2] : (uint8_t) 0 };
        if (!isPassedThrough (bytes))
            continue;
        if (numCaptured == MaxBlockEvents)
        {
            queue.countLost();
            continue;
        }
        auto& c = captured[(size_t) numCaptured++];
        c.sample = m.samplePosition;
        c.size = (uint8_t) m.numBytes;
        c.bytes = bytes;
        c.recorded = isRecorded (bytes);
    }
}

void MidiInputRouter::pushMarker (RecordedInput::Kind kind, double positionQ, int track) noexcept
{
    if (auto* marker = claim())
        *marker = { kind, (uint8_t) track, 0, {}, positionQ, 0.0 };
}

void MidiInputRouter::process (juce::MidiBuffer& midi,
                               const BlockTimeline& timeline,
                               int numSamples,
                               double sampleRate,
                               InstrumentHook tellInstrument,
                               void* context) noexcept
{
    const auto armed = armedTracks.load (std::memory_order_relaxed);
    const bool rolling = timeline.isRolling();
    numThrough = 0;
    numOutgoing = 0;
    // Room in the output for what passes through, beside what the block
    // made and the note-offs of everything held.
    throughRoom = std::min (MaxBlockEvents,
                            (int) ((MidiOutputBuffer::MaxBlockBytes - MidiOutputBuffer::OtherTrafficBytes / 2 - (int) midi.data.size()) /
                                   MidiOutputBuffer::EventBytes));
    // Disarmed: the notes played through end. A channel the input no longer
    // plays through to has its pedals, wheel and pressure put back to rest.
    if (armed == 0 && numHeldThrough > 0)
        releaseHeldThrough (0);
    restLeftChannels (armed);

    if (!rolling && takeOpen)
    {
        pushMarker (RecordedInput::Kind::stop, lastEndQ);
        takeOpen = false;
    }
    else if (rolling && takeOpen)
    {
        // The arming changed between blocks: a track no longer armed ends
        // what it holds where the last block ended.
        const auto disarmed = (uint16_t) (takeArmed & ~armed);
        for (int t = 0; t < MaxTracks; ++t)
            if ((disarmed & (1u << t)) != 0)
                pushMarker (RecordedInput::Kind::disarm, lastEndQ, t + 1);
    }
    bool opened = false;
    if (rolling && armed != 0 && !takeOpen)
    {
        pushMarker (RecordedInput::Kind::start, timeline[0].startQ);
        takeOpen = opened = true;
    }
    takeArmed = takeOpen ? armed : 0;

    // The segments up to a sample: each that begins after a jump ends what
    // the take holds where the last one ended.
    int next = 0;
    double previousEnd = lastEndQ;
    const auto reach = [&] (int sample)
    {
        while (next < timeline.size() && timeline[next].firstSample <= sample)
        {
            if (takeOpen && timeline[next].afterJump && !(next == 0 && opened))
                pushMarker (RecordedInput::Kind::jump, previousEnd);
            previousEnd = timeline[next].endQ();
            ++next;
        }
    };

    const bool steps = stepInput.load (std::memory_order_relaxed);
    for (int i = 0; i < numCaptured; ++i)
    {
        auto& e = captured[(size_t) i];
        e.sample = juce::jlimit (0, std::max (0, numSamples - 1), e.sample);
        const int sample = e.sample;
        reach (sample);
        const int track = trackFor ((e.bytes[0] & 0x0f) + 1, armed);
        if (track != 0 || isNoteOff (e.bytes))
            passThrough (e, armed, tellInstrument, context, midi);
        if (!e.recorded)
            continue;

        // Written in place: a copy of a freshly built item stalls the store.
        if (rolling && takeOpen && track != 0 && next > 0)
        {
            if (auto* item = claim())
            {
                item->kind = RecordedInput::Kind::event;
                item->track = (uint8_t) track;
                item->size = e.size;
                item->bytes = e.bytes;
                item->positionQ = timeline[next - 1].positionOf (sample);
                item->seconds = 0.0;
            }
        }
        else if (!rolling && steps && isNoteOn (e.bytes))
        {
            if (auto* item = claim())
            {
                item->kind = RecordedInput::Kind::step;
                item->track = 0;
                item->size = e.size;
                item->bytes = e.bytes;
                item->positionQ = 0.0;
                item->seconds = sampleRate > 0.0 ? (double) (clock + sample) / sampleRate : 0.0;
            }
        }
    }
    reach (std::numeric_limits<int>::max());
    if (rolling)
        lastEndQ = timeline[timeline.size() - 1].endQ();

    clock += std::max (0, numSamples);
    numCaptured = 0;
    queue.push (outgoing.data(), numOutgoing);
    mergeThrough (midi);
}

void MidiInputRouter::passThrough (
    const Captured& event, uint16_t armed, InstrumentHook tellInstrument, void* context, juce::MidiBuffer& midi) noexcept
{
    const int inChannel = event.bytes[0] & 0x0f;
    if (isNoteOff (event.bytes))
    {
        // To where its note-on went, or nowhere.
        auto& held = heldThrough[(size_t) inChannel][event.bytes[1] & 0x7f];
        if (held == 0 || numThrough >= MaxBlockEvents)
            return;
        auto& out = through[(size_t) numThrough++];
        out.sample = event.sample;
        out.size = 3;
        out.bytes = { (uint8_t) (NoteOff | (held - 1)), event.bytes[1], 0 };
        held = 0;
        --numHeldThrough;
        return;
    }
    // Room for it and for the note-offs of everything held.
    if (numThrough + numHeldThrough + 2 > throughRoom)
        return;
    const int channel = trackFor (inChannel + 1, armed); // a track's channel is its number
    if (isNoteOn (event.bytes))
    {
        auto& held = heldThrough[(size_t) inChannel][event.bytes[1] & 0x7f];
        if (held != 0) // played again before its note-off: the earlier one ends
        {
            auto& off = through[(size_t) numThrough++];
            off.sample = event.sample;
            off.size = 3;
            off.bytes = { (uint8_t) (NoteOff | (held - 1)), event.bytes[1], 0 };
            --numHeldThrough;
        }
        if (tellInstrument != nullptr)
            tellInstrument (context, midi, channel);
        held = (uint8_t) channel;
        ++numHeldThrough;
    }
    else
    {
        noteUnrest (event, channel);
    }
    auto& out = through[(size_t) numThrough++];
    out.sample = event.sample;
    out.size = event.size;
    out.bytes = { (uint8_t) ((event.bytes[0] & 0xf0) | (channel - 1)), event.bytes[1], event.bytes[2] };
}

void MidiInputRouter::noteUnrest (const Captured& event, int channel) noexcept
{
    const auto& b = event.bytes;
    const int type = b[0] & 0xf0;
    uint8_t bit = 0;
    bool atRest = false;
    if (type == Controller)
    {
        for (size_t i = 0; i < RestingControllers.size(); ++i)
            if (b[1] == RestingControllers[i])
                bit = (uint8_t) (1u << i);
        atRest = b[2] == 0;
    }
    else if (type == PitchBend)
    {
        bit = WheelMoved;
        atRest = b[1] == 0 && b[2] == 0x40;
    }
    else if (type == ChannelPressure)
    {
        bit = PressureMoved;
        atRest = b[1] == 0;
    }
    if (bit == 0)
        return;
    // Within a block an input channel keeps its way through: what it moved
    // before went where this goes.
    auto& u = unrest[(size_t) (b[0] & 0x0f)];
    if (atRest)
    {
        u.moved &= (uint8_t) ~bit;
    }
    else
    {
        u.moved |= bit;
        u.channel = (uint8_t) channel;
    }
}

void MidiInputRouter::restLeftChannels (uint16_t armed) noexcept
{
    // What each channel is to be put back to rest in, less what an input
    // channel that still plays through to it keeps moved.
    std::array<uint8_t, MidiChannels> left {}, kept {};
    bool any = false;
    for (size_t c = 0; c < unrest.size(); ++c)
    {
        auto& u = unrest[c];
        if (u.moved == 0)
            continue;
        if (trackFor ((int) c + 1, armed) == u.channel)
        {
            kept[(size_t) u.channel - 1] |= u.moved;
            continue;
        }
        left[(size_t) u.channel - 1] |= u.moved;
        u = {};
        any = true;
    }
    if (!any)
        return;

    // At most five events a channel, at the block's start before anything
    // passes: what passes after them counts them in its room, and they lie
    // within the spare room the pass-through leaves in the output.
    const auto add = [this] (int size, uint8_t status, uint8_t data1, uint8_t data2)
    {
        if (numThrough < MaxBlockEvents)
            through[(size_t) numThrough++] = { 0, (uint8_t) size, { status, data1, data2 }, false };
    };
    for (size_t ch = 0; ch < left.size(); ++ch)
    {
        const auto moved = (uint8_t) (left[ch] & ~kept[ch]);
        for (size_t i = 0; i < RestingControllers.size(); ++i)
            if ((moved & (1u << i)) != 0)
                add (3, (uint8_t) (Controller | ch), RestingControllers[i], 0);
        if ((moved & WheelMoved) != 0)
            add (3, (uint8_t) (PitchBend | ch), 0, 0x40);
        if ((moved & PressureMoved) != 0)
            add (2, (uint8_t) (ChannelPressure | ch), 0, 0);
    }
}

void MidiInputRouter::releaseHeldThrough (int sample) noexcept
{
    for (size_t c = 0; c < heldThrough.size(); ++c)
        for (size_t p = 0; p < heldThrough[c].size(); ++p)
            if (auto& held = heldThrough[c][p]; held != 0)
            {
                if (numThrough < MaxBlockEvents)
                    through[(size_t) numThrough++] = { sample, 3, { (uint8_t) (NoteOff | (held - 1)), (uint8_t) p, 0 }, false };
                held = 0;
            }
    numHeldThrough = 0;
}

void MidiInputRouter::mergeThrough (juce::MidiBuffer& midi) noexcept
{
    if (numThrough == 0)
        return;
    // Usually the block's own events all lie before the first one played
    // through; otherwise both are merged by sample through the spare buffer
    // (the block's own first where they share a sample).
    int i = 0;
    if (!midi.isEmpty() && midi.getLastEventTime() > through[0].sample)
    {
        scratch.clear();
        scratch.data.addArray (midi.data.begin(), midi.data.size());
        midi.data.clearQuick();
        for (const auto m : scratch)
        {
            for (; i < numThrough && through[(size_t) i].sample < m.samplePosition; ++i)
                appendMidiEvent (midi, through[(size_t) i].bytes.data(), through[(size_t) i].size, through[(size_t) i].sample);
            appendMidiEvent (midi, m.data, m.numBytes, m.samplePosition);
        }
    }

    // The rest in one piece, in MidiBuffer's own layout.
    constexpr int header = (int) (sizeof (int32_t) + sizeof (uint16_t));
    int bytes = 0;
    for (int k = i; k < numThrough; ++k)
        bytes += header + through[(size_t) k].size;
    auto at = midi.data.size();
    midi.data.insertMultiple (at, 0, bytes);
    auto* d = midi.data.begin() + at;
    for (; i < numThrough; ++i)
    {
        const auto& e = through[(size_t) i];
        juce::writeUnaligned<int32_t> (d, e.sample);
        juce::writeUnaligned<uint16_t> (d + sizeof (int32_t), (uint16_t) e.size);
        std::memcpy (d + header, e.bytes.data(), e.size);
        d += header + e.size;
    }
    numThrough = 0;
}
} // namespace brevora
