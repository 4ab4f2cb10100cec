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
    bool isRecorded (const std::array<uint8_t, 3>& b) noexcept
    {
        switch (b[0] & 0xf0)
        {
            case NoteOff:
            case NoteOn:
            case ChannelPressure:
            case PitchBend:
                return true;
            case Controller:
                return b[1] <= LastRecordedController && b[1] != BankSelect && b[1] != BankSelectLsb;
            default:
                return false;
        }
    }
    bool isPassedThrough (const std::array<uint8_t, 3>& b) noexcept
    {
        return isRecorded (b) || (b[0] & 0xf0) == PolyPressure || ((b[0] & 0xf0) == Controller && b[1] > LastRecordedController);
    }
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
        Captured c;
        c.sample = m.samplePosition;
        c.size = (uint8_t) m.numBytes;
        for (int i = 0; i < m.numBytes; ++i)
            c.bytes[(size_t) i] = m.data[i];
        if (!isPassedThrough (c.bytes))
            continue;
        if (numCaptured == MaxBlockEvents)
        {
            queue.countLost();
            continue;
        }
        captured[(size_t) numCaptured++] = c;
    }
}

void MidiInputRouter::pushMarker (RecordedInput::Kind kind, double positionQ) noexcept
{
    RecordedInput marker;
    marker.kind = kind;
    marker.positionQ = positionQ;
    queue.push (marker);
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
    // Disarmed: what was played through ends.
    if (armed == 0 && numHeldThrough > 0)
        releaseHeldThrough (0);

    if (!rolling && takeOpen)
    {
        pushMarker (RecordedInput::Kind::stop, lastEndQ);
        takeOpen = false;
    }
    bool opened = false;
    if (rolling && armed != 0 && !takeOpen)
    {
        pushMarker (RecordedInput::Kind::start, timeline[0].startQ);
        takeOpen = opened = true;
    }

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
        const auto& e = captured[(size_t) i];
        const int sample = juce::jlimit (0, std::max (0, numSamples - 1), e.sample);
        reach (sample);
        const int track = trackFor ((e.bytes[0] & 0x0f) + 1, armed);
        if (track != 0 || isNoteOff (e.bytes))
            passThrough ({ sample, e.size, e.bytes }, armed, tellInstrument, context, midi);
        if (!isRecorded (e.bytes))
            continue;

        if (rolling && takeOpen && track != 0 && next > 0)
        {
            RecordedInput item;
            item.kind = RecordedInput::Kind::event;
            item.track = (uint8_t) track;
            item.size = e.size;
            item.bytes = e.bytes;
            item.positionQ = timeline[next - 1].positionOf (sample);
            queue.push (item);
        }
        else if (!rolling && steps && isNoteOn (e.bytes))
        {
            RecordedInput item;
            item.kind = RecordedInput::Kind::step;
            item.size = e.size;
            item.bytes = e.bytes;
            item.seconds = sampleRate > 0.0 ? (double) (clock + sample) / sampleRate : 0.0;
            queue.push (item);
        }
    }
    reach (std::numeric_limits<int>::max());
    if (rolling)
        lastEndQ = timeline[timeline.size() - 1].endQ();

    clock += std::max (0, numSamples);
    numCaptured = 0;
    mergeThrough (midi);
}

void MidiInputRouter::passThrough (
    const Captured& event, uint16_t armed, InstrumentHook tellInstrument, void* context, juce::MidiBuffer& midi) noexcept
{
    const int inChannel = event.bytes[0] & 0x0f;
    auto out = event;
    if (isNoteOff (event.bytes))
    {
        // To where its note-on went, or nowhere.
        auto& held = heldThrough[(size_t) inChannel][event.bytes[1] & 0x7f];
        if (held == 0)
            return;
        out.bytes[0] = (uint8_t) (NoteOff | (held - 1));
        out.bytes[2] = 0;
        out.size = 3;
        held = 0;
        --numHeldThrough;
    }
    else
    {
        // Room for it and for the note-offs of everything held.
        if (numThrough >= MaxBlockEvents - numHeldThrough - 1 ||
            (juce::int64) midi.data.size() + (juce::int64) MidiOutputBuffer::EventBytes * (numThrough + numHeldThrough + 2) +
                    MidiOutputBuffer::OtherTrafficBytes / 2 >
                MidiOutputBuffer::MaxBlockBytes)
            return;
        const int channel = trackFor (inChannel + 1, armed); // a track's channel is its number
        out.bytes[0] = (uint8_t) ((event.bytes[0] & 0xf0) | (channel - 1));
        if (isNoteOn (event.bytes))
        {
            auto& held = heldThrough[(size_t) inChannel][event.bytes[1] & 0x7f];
            if (held != 0) // played again before its note-off: the earlier one ends
            {
                through[(size_t) numThrough++] = { event.sample, 3, { (uint8_t) (NoteOff | (held - 1)), event.bytes[1], 0 } };
                --numHeldThrough;
            }
            if (tellInstrument != nullptr)
                tellInstrument (context, midi, channel);
            held = (uint8_t) channel;
            ++numHeldThrough;
        }
    }
    if (numThrough < MaxBlockEvents)
        through[(size_t) numThrough++] = out;
}

void MidiInputRouter::releaseHeldThrough (int sample) noexcept
{
    for (size_t c = 0; c < heldThrough.size(); ++c)
        for (size_t p = 0; p < heldThrough[c].size(); ++p)
            if (auto& held = heldThrough[c][p]; held != 0)
            {
                if (numThrough < MaxBlockEvents)
                    through[(size_t) numThrough++] = { sample, 3, { (uint8_t) (NoteOff | (held - 1)), (uint8_t) p, 0 } };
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
    for (; i < numThrough; ++i)
        appendMidiEvent (midi, through[(size_t) i].bytes.data(), through[(size_t) i].size, through[(size_t) i].sample);
    numThrough = 0;
}
} // namespace brevora
