#include "engine/StepChords.h"

#include <utility>

namespace brevora
{
std::optional<StepChords::Chord> StepChords::add (const RecordedInput& noteOn, double nowSeconds)
{
    std::optional<Chord> closed;
    if (!gathering.empty() && noteOn.seconds - lastAudioSeconds > ChordSeconds)
        closed = std::exchange (gathering, {});
    const Note note { noteOn.bytes[1] & 0x7f, noteOn.bytes[2] & 0x7f };
    // A key struck twice in one chord is one note.
    bool known = false;
    for (auto& n : gathering)
        known = known || n.pitch == note.pitch;
    if (!known)
        gathering.push_back (note);
    lastAudioSeconds = noteOn.seconds;
    lastArrival = nowSeconds;
    return closed;
}

std::optional<StepChords::Chord> StepChords::due (double nowSeconds)
{
    // The audio clock decides what belongs together; the caller's only ends
    // the wait, with room for the queue's delivery.
    if (gathering.empty() || nowSeconds - lastArrival <= 2.0 * ChordSeconds)
        return std::nullopt;
    return std::exchange (gathering, {});
}
} // namespace brevora
