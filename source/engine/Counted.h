#pragma once

#include <juce_core/juce_core.h>

namespace brevora
{
// "1 note", "3 notes": a count with its noun, for the lines that report what
// an import or a conversion did.
inline juce::String counted (int n, const char* one, const char* many) { return juce::String (n) + " " + (n == 1 ? one : many); }
} // namespace brevora
