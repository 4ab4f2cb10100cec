/*
 * Runs one table of texts through readDecimal and compares each result with the double expected:
 * plain numbers, trailing text, unreadable starts, and magnitudes beyond a double's range.
 */
#include "engine/DecimalText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace brevora;

// Tempos come from scores and states anyone may write: the number they start
// with is read the way strtod reads it, and exponents of any length give
// infinity or 0 instead of overflowing.
TEST (DecimalText, ReadsTheNumberATextStartsWith)
{
    const double inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        std::string text;
        // The tolerance is a 1e-12 part of this value, so an expected 0 must be met exactly;
        // infinities are matched by sign, as their difference would be NaN.
        double value;
    };
    // Unlike strtod, "inf", "nan" and hexadecimal give 0. Digits and exponent must be weighed
    // together: 1 with 400 zeros is past a double alone, yet e-300 brings it to 1e100; a 1 in
    // decimal place 401 with e500 gives 1e99.
    const Case cases[] = {
        { "96", 96.0 },
        { "97.5", 97.5 },
        { "  \t90 bpm", 90.0 },
        { "+90", 90.0 },
        { "-3.25", -3.25 },
        { ".5", 0.5 },
        { "5.", 5.0 },
        { "1.5.3", 1.5 },
        { "9.6e1", 96.0 },
        { "960E-1", 96.0 },
        { "1e", 1.0 },
        { "1e+", 1.0 },
        { "", 0.0 },
        { "fast", 0.0 },
        { ".", 0.0 },
        { "-", 0.0 },
        { "+-5", 0.0 },
        { "inf", 0.0 },
        { "nan", 0.0 },
        { "0x1p3", 0.0 },
        { "1e400", inf },
        { "-1e400", -inf },
        { "1e-400", 0.0 },
        { "5555555555e5555555555555555555555555555", inf },
        { "0.5e-5555555555555555555555555555555555", 0.0 },
        { "1" + std::string (400, '0'), inf },
        { "1" + std::string (400, '0') + "e-300", 1.0e100 },
        { "1" + std::string (400, '0') + "e-350", 1.0e50 },
        { "1" + std::string (500, '0') + "e-100", inf },
        { "0." + std::string (400, '0') + "1", 0.0 },
        { "0." + std::string (400, '0') + "1e500", 1.0e99 },
        { "0.000" + std::string (20000, '0') + "1e20003", 0.1 },
    };
    for (const auto& c : cases)
    {
        // Cut to 60 characters, as one text has over 20000.
        SCOPED_TRACE (c.text.substr (0, 60));
        const double read = readDecimal (c.text);
        if (std::isinf (c.value))
            EXPECT_TRUE (std::isinf (read) && std::signbit (read) == std::signbit (c.value)) << read;
        else
            EXPECT_NEAR (read, c.value, std::abs (c.value) * 1e-12);
    }
}
