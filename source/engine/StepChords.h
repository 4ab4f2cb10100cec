#pragma once

#include "engine/RecordedInput.h"

#include <optional>
#include <vector>

namespace brevora
{
// Groups the note-ons of step input into chords: notes that arrive within
// ChordSeconds of the one before belong together.
class StepChords
{
public:
    static constexpr double ChordSeconds = 0.050;

    struct Note
    {
        int pitch = 60;
        int velocity = 100;
    };
    using Chord = std::vector<Note>;

    // A note-on of step input; returns the chord it closes, if any.
    std::optional<Chord> add (const RecordedInput& noteOn, double nowSeconds);
    // The chord being gathered, when nothing has come for twice the chord's
    // span (by the caller's clock).
    std::optional<Chord> due (double nowSeconds);
    // Forgets the chord being gathered.
    void clear() { gathering.clear(); }

private:
    Chord gathering;
    double lastAudioSeconds = 0.0; // the audio clock of the last note
    double lastArrival = 0.0;      // the caller's clock when it was taken
};
} // namespace brevora
