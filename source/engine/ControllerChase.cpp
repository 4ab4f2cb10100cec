/*
 * Moves the channels' controllers to the values the song has at a jump, and back to rest at a
 * stop. Both paths write through one sender, which also records each value, so the rest bits
 * follow what went into the buffer. A jump takes its values from the table first and then uses
 * those bits to find lanes left away from rest.
 */
#include "engine/ControllerChase.h"

#include "engine/ChaseTable.h"
#include "engine/MidiAppend.h"
#include "engine/MidiOutputBuffer.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace brevora
{
void ControllerChase::send (juce::MidiBuffer& midi, int sample, bool append, int channel, int lane, int value) noexcept
{
    uint8_t bytes[3] {};
    int size = 0;
    ControlEvent::forLane (lane, 0, value).toBytes (channel, bytes, size);
    // Appending holds for a whole chase or rest once decided, because all its messages share one
    // sample.
    if (append)
        appendMidiEvent (midi, bytes, size, sample);
    else
        midi.addEvent (bytes, size, sample);
    sent (channel, lane, value);
}

void ControllerChase::chase (
    const ChaseTable* table, double positionQ, juce::MidiBuffer& midi, int sample, int sounding, uint16_t channels) noexcept
{
    // (MidiBuffer finds its last event by walking all of them: once, here.)
    const bool append = midi.isEmpty() || midi.getLastEventTime() <= sample;
    for (int c = 0; c < MidiChannels; ++c)
    {
        if ((channels >> c & 1) == 0)
            continue;
        const int channel = c + 1;
        uint8_t handled = 0; // rest lanes the table decides

        if (table != nullptr)
            for (const auto& lane : table->lanesOf (channel))
            {
                // With events at 0, 4 and 8, a jump to 6 finds the one at 8 and sends the value
                // from 4. A jump to exactly 4 sends the value from 0, and the event at 4 follows
                // from the window.
                const auto at = table->firstAtOrAfter (lane, positionQ);
                const auto bit = restBitOf (lane.lane);
                if (at > lane.first)
                {
                    // Without room the whole chase ends; the lanes not reached keep their recorded
                    // values and rest bits.
                    if (!MidiOutputBuffer::hasRoomForNoteOn (midi, sounding))
                        return;
                    send (midi, sample, append, channel, lane.lane, table->valueAt (at - 1));
                    handled |= bit;
                }
                else if (at < lane.first + lane.count && juce::exactlyEqual (table->timeAt (at), positionQ))
                {
                    handled |= bit; // the window's first sample sets it
                }
            }

        // The bits already include what the loop above sent, so handled keeps those values from
        // being undone. A pedal last sent 127 whose first event is at 8 is released by a jump to
        // 2.
        const auto toRest = (uint8_t) (notAtRest[(size_t) c] & ~handled);
        for (const int lane : { ControlEvent::PitchBendLane, ControlEvent::SustainController, ControlEvent::PressureLane })
            if ((toRest & restBitOf (lane)) != 0)
            {
                if (!MidiOutputBuffer::hasRoomForNoteOn (midi, sounding))
                    return;
                send (midi, sample, append, channel, lane, 0);
            }
    }
}

void ControllerChase::rest (juce::MidiBuffer& midi, int sample) noexcept
{
    // Spares the walk through the buffer when there is nothing to send.
    if (!anyNotAtRest())
        return;
    const bool append = midi.isEmpty() || midi.getLastEventTime() <= sample;
    for (int c = 0; c < MidiChannels; ++c)
    {
        const auto bits = notAtRest[(size_t) c];
        if ((bits & PitchBendBit) != 0)
            send (midi, sample, append, c + 1, ControlEvent::PitchBendLane, 0);
        if ((bits & SustainBit) != 0)
            send (midi, sample, append, c + 1, ControlEvent::SustainController, 0);
        if ((bits & PressureBit) != 0)
            send (midi, sample, append, c + 1, ControlEvent::PressureLane, 0);
    }
}
} // namespace brevora
