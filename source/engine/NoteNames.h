#pragma once

#include <juce_core/juce_core.h>

namespace brevora::NoteNames
{
// The name the user reads for a MIDI note, everywhere (the piano roll's keys,
// the score text, logs): sharps, and middle C (60) is C4, so 0 is C-1 and 127
// is G9. The score parser reads these names back.
inline juce::String of (int pitch)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    const int pitchClass = ((pitch % 12) + 12) % 12;
    const int octave = (pitch - pitchClass) / 12 - 1;
    return juce::String (names[pitchClass]) + juce::String (octave);
}
} // namespace brevora::NoteNames
