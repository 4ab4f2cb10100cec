#pragma once

#include <array>
#include <cstdint>

namespace brevora
{
// What the audio thread hands over of the MIDI input, in the order it came.
struct RecordedInput
{
    enum class Kind : uint8_t
    {
        start, // the transport rolls with a track armed: a take begins
        event, // an input event while rolling, at positionQ
        jump,  // a seek or a loop: what is held ends at positionQ
        stop,  // the transport stopped: what is held ends at positionQ, the take ends
        step,  // a note-on while stopped, for step input (positionQ unused)
        disarm // while rolling, `track` stopped being armed: what it holds ends at positionQ
    };

    Kind kind = Kind::event;
    uint8_t track = 0; // 1..16: the armed track an event goes to (0 for none)
    uint8_t size = 0;  // bytes of the message, on its input channel
    std::array<uint8_t, 3> bytes {};
    double positionQ = 0.0; // the song's position, in quarter notes
    double seconds = 0.0;   // the audio clock, for telling chords in step input
};
} // namespace brevora
