#pragma once

#include "engine/ArrangementConstants.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace brevora
{
// A meter: so many beats of one note value to the bar, written "3/4".
// Numerators 1..32 over 2, 4, 8 or 16.
struct TimeSignature
{
    int numerator = 4;
    int denominator = 4;

    static constexpr int MaxNumerator = 32;

    static constexpr bool isValidDenominator (int d) noexcept { return d == 2 || d == 4 || d == 8 || d == 16; }
    constexpr bool isValid() const noexcept { return numerator >= 1 && numerator <= MaxNumerator && isValidDenominator (denominator); }

    // One beat of the denominator, and a whole bar, in ticks (exact for every valid meter).
    constexpr int beatTicks() const noexcept { return 4 * TicksPerQuarter / denominator; }
    constexpr int barTicks() const noexcept { return numerator * beatTicks(); }
    // Whether a bar is a whole number of quarter notes.
    constexpr bool barIsWholeQuarters() const noexcept { return barTicks() % TicksPerQuarter == 0; }

    // The beats a bar is felt in, as counts of the denominator's note. Quarter
    // and half meters count each beat; eighth and sixteenth meters group
    // their notes: in threes where they divide by three (6/8, 9/8, 12/8), else
    // in twos with a three at the end (5/8 as 2+3, 7/8 as 2+2+3); 1/8 to 3/8
    // are one beat. `visit` gets each group's first note (from 0) in order.
    template <typename Visit>
    void forEachBeat (Visit&& visit) const
    {
        if (denominator <= 4)
        {
            for (int i = 0; i < numerator; ++i)
                visit (i);
            return;
        }
        if (numerator <= 3)
        {
            visit (0);
            return;
        }
        if (numerator % 3 == 0)
        {
            for (int i = 0; i < numerator; i += 3)
                visit (i);
            return;
        }
        const int twos = numerator % 2 == 0 ? numerator / 2 : (numerator - 3) / 2;
        for (int i = 0; i < twos; ++i)
            visit (2 * i);
        if (numerator % 2 != 0)
            visit (numerator - 3);
    }

    juce::String toString() const { return juce::String (numerator) + "/" + juce::String (denominator); }

    // "3/4", with spaces allowed around the numbers and zeros before them;
    // nothing for anything else.
    static std::optional<TimeSignature> parse (const juce::String& text)
    {
        const auto t = text.trim();
        const int slash = t.indexOfChar ('/');
        if (slash <= 0)
            return std::nullopt;
        const auto top = t.substring (0, slash).trim(), bottom = t.substring (slash + 1).trim();
        if (top.isEmpty() || bottom.isEmpty() || !top.containsOnly ("0123456789") || !bottom.containsOnly ("0123456789"))
            return std::nullopt;
        // Past three significant digits no number is a valid part of a meter
        // (and getIntValue would wrap it).
        const auto topDigits = top.trimCharactersAtStart ("0"), bottomDigits = bottom.trimCharactersAtStart ("0");
        if (topDigits.length() > 3 || bottomDigits.length() > 3)
            return std::nullopt;
        const TimeSignature meter { topDigits.getIntValue(), bottomDigits.getIntValue() };
        return meter.isValid() ? std::optional<TimeSignature> (meter) : std::nullopt;
    }

    friend constexpr bool operator== (const TimeSignature&, const TimeSignature&) = default;
};
} // namespace brevora
