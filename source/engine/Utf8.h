#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace brevora
{
// Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// code points past U+10FFFF) without NULs. Text from outside (a file, a host's
// state block) is checked with this before JUCE decodes it, which assumes
// well-formed input.
inline bool isWellFormedUtf8 (std::string_view utf8) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (utf8.data());
    const auto* const end = p + utf8.size();
    while (p < end)
    {
        const unsigned c = *p++;
        if (c == 0)
            return false;
        if (c < 0x80)
            continue;

        int more;
        uint32_t codePoint, least;
        if ((c & 0xe0) == 0xc0)
        {
            more = 1;
            codePoint = c & 0x1f;
            least = 0x80;
        }
        else if ((c & 0xf0) == 0xe0)
        {
            more = 2;
            codePoint = c & 0x0f;
            least = 0x800;
        }
        else if ((c & 0xf8) == 0xf0)
        {
            more = 3;
            codePoint = c & 0x07;
            least = 0x10000;
        }
        else
        {
            return false;
        }

        if (end - p < more)
            return false;
        for (int i = 0; i < more; ++i)
        {
            if ((*p & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (*p++ & 0x3fu);
        }
        if (codePoint < least || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }
    return true;
}

// Appends one code point (at most U+10FFFF) as UTF-8.
inline void appendUtf8 (std::string& out, uint32_t codePoint)
{
    if (codePoint < 0x80)
    {
        out += (char) codePoint;
    }
    else if (codePoint < 0x800)
    {
        out += (char) (0xc0 | (codePoint >> 6));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else if (codePoint < 0x10000)
    {
        out += (char) (0xe0 | (codePoint >> 12));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
    else
    {
        out += (char) (0xf0 | (codePoint >> 18));
        out += (char) (0x80 | ((codePoint >> 12) & 0x3f));
        out += (char) (0x80 | ((codePoint >> 6) & 0x3f));
        out += (char) (0x80 | (codePoint & 0x3f));
    }
}
} // namespace brevora
