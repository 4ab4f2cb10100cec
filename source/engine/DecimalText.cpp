#include "engine/DecimalText.h"

#include <charconv>
#include <limits>
#include <system_error>

namespace brevora
{
namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
} // namespace

double readDecimal (std::string_view text) noexcept
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';

    // Only a digit, or a point before one, starts a number: from_chars would
    // also read "inf", "nan" and a second sign.
    const auto rest = text.substr (i);
    if (rest.empty() || !(isDigit (rest[0]) || (rest[0] == '.' && rest.size() > 1 && isDigit (rest[1]))))
        return 0.0;

    double value = 0.0;
    const auto [end, error] = std::from_chars (rest.data(), rest.data() + rest.size(), value, std::chars_format::general);
    if (error == std::errc::result_out_of_range)
    {
        // Too large or too small for a double: which one is the number's
        // order of magnitude, its first significant digit's place plus its
        // exponent, both counted without overflowing.
        long long place = 0, exponent = 0;
        bool point = false, significant = false;
        const char* p = rest.data();
        for (; p < end && (isDigit (*p) || *p == '.'); ++p)
        {
            if (*p == '.')
            {
                point = true;
                continue;
            }
            significant = significant || *p != '0';
            if (!point && significant)
                ++place; // a whole digit from the first significant one
            else if (point && !significant)
                --place; // a zero between the point and the first significant digit
        }
        if (p < end && (*p == 'e' || *p == 'E'))
        {
            ++p;
            const bool negativeExponent = p < end && *p == '-';
            if (p < end && (*p == '-' || *p == '+'))
                ++p;
            for (; p < end && exponent < 1'000'000; ++p)
                exponent = exponent * 10 + (*p - '0');
            if (negativeExponent)
                exponent = -exponent;
        }
        value = place + exponent > 0 ? std::numeric_limits<double>::infinity() : 0.0;
    }
    return negative ? -value : value;
}
} // namespace brevora
