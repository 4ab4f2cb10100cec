#pragma once

#include <string_view>

namespace brevora
{
// The decimal number at the start of `text` (after spaces and tabs), as a
// score or a stored state writes it: "96", "97.5", "+90", ".5", "1e2". Text
// that does not start with one reads as 0. Values beyond a double's range
// read as infinity (or 0 for tiny ones) however long their exponent, where
// juce::String::getDoubleValue overflows an int on a long exponent.
double readDecimal (std::string_view text) noexcept;
} // namespace brevora
