/*
 * Maps the menu's instrument ids to names and General MIDI sounds, and back, from one constant
 * table. The lookups by id go through a bounds check, so an unknown id yields a fallback instead
 * of reading outside the table. The reverse lookups scan in menu order and return the first match,
 * or 0. Selecting an instrument combines its drum flag and program into two channel messages.
 */
#include "engine/Instruments.h"

#include <cctype>

namespace brevora::Instruments
{
namespace
{
    // An entry's position is its id minus 1, so reordering the table changes what every id means.
    struct Entry
    {
        const char* name;
        int program; // General MIDI, 1-based
        bool drums;
    };

    // Mandolino has no General MIDI sound of its own: Shamisen (106), another
    // plucked string with a bright short attack, stands in for it.
    constexpr Entry entries[Count] = {
        { "Piano", 1, false },           { "Violino", 41, false },    { "Viola", 42, false },     { "Violoncello", 43, false },
        { "Contrabbasso", 44, false },   { "Flauto", 74, false },     { "Oboe", 69, false },      { "Clarinetto", 72, false },
        { "Fagotto", 71, false },        { "Tromba", 57, false },     { "Corno", 61, false },     { "Trombone", 58, false },
        { "Tuba", 59, false },           { "Arpa", 47, false },       { "Chitarra", 25, false },  { "Chitarra Basso", 34, false },
        { "Sax Alto", 66, false },       { "Sax Tenore", 67, false }, { "Tamburi", 1, true },     { "Percussioni", 1, true },
        { "Sintetizzatore", 81, false }, { "Organo", 20, false },     { "Accordeon", 22, false }, { "Mandolino", 106, false },
    };

    const Entry* entryOf (int id) noexcept { return id >= 1 && id <= Count ? &entries[id - 1] : nullptr; }

    // The casts matter because isspace is undefined for negative char values.
    std::string_view trimmed (std::string_view s) noexcept
    {
        while (!s.empty() && std::isspace ((unsigned char) s.front()))
            s.remove_prefix (1);
        while (!s.empty() && std::isspace ((unsigned char) s.back()))
            s.remove_suffix (1);
        return s;
    }
} // namespace

const char* nameOf (int id) noexcept
{
    const auto* e = entryOf (id);
    return e != nullptr ? e->name : nullptr;
}

// An empty or blank name gives 0, as no entry's name has length zero.
int idForName (std::string_view name) noexcept
{
    name = trimmed (name);
    for (int id = 1; id <= Count; ++id)
    {
        const std::string_view candidate (entries[id - 1].name);
        if (candidate.size() != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower ((unsigned char) name[i]) == std::tolower ((unsigned char) candidate[i]);
        if (same)
            return id;
    }
    return 0;
}

// For a drum kit the program is ignored, so the result is Tamburi (19), the first drum entry.
// Otherwise the match is exact: program 1 gives Piano, and program 2 gives 0, not a neighbour.
int idForProgram (int generalMidiProgram, bool drumKit) noexcept
{
    for (int id = 1; id <= Count; ++id)
        if (entries[id - 1].drums == drumKit && (drumKit || entries[id - 1].program == generalMidiProgram))
            return id;
    return 0;
}

bool isDrums (int id) noexcept
{
    const auto* e = entryOf (id);
    return e != nullptr && e->drums;
}

// An unknown id counts as program 1, the same as Piano.
int generalMidiProgram (int id) noexcept
{
    const auto* e = entryOf (id);
    return e != nullptr ? e->program : 1;
}

Selection selectionFor (int id, int channel) noexcept
{
    const auto ch = (uint8_t) ((channel - 1) & 0x0f);
    const auto bank = (uint8_t) (isDrums (id) ? 120 : 0);
    const auto program = (uint8_t) (generalMidiProgram (id) - 1);
    // The bank goes first because it takes effect at the next program change. Violino (41) on
    // channel 2 gives b1 00 00, then c1 28; the last byte of the second message is padding that
    // sizes leaves out.
    return { { { { (uint8_t) (0xb0 | ch), 0, bank }, { (uint8_t) (0xc0 | ch), program, 0 } } } };
}
} // namespace brevora::Instruments
