#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace brevora::Instruments
{
// The track instrument menu: ids 1..Count in menu order, 1 being Piano.
inline constexpr int Count = 24;
inline constexpr int Piano = 1;

// The menu text of an instrument, or nullptr for an id outside 1..Count.
const char* nameOf (int id) noexcept;

// The instrument whose menu text matches `name` with letter case ignored
// (surrounding spaces too), or 0 when none does.
int idForName (std::string_view name) noexcept;

// Whether the instrument is a drum kit rather than a pitched sound.
bool isDrums (int id) noexcept;

// The General MIDI program (1..128) the instrument maps to; a drum kit's is 1,
// the standard kit.
int generalMidiProgram (int id) noexcept;

// The first menu entry with this General MIDI program (1..128), or the drum
// kit entry for a drum kit; 0 when no entry has that sound.
int idForProgram (int generalMidiProgram, bool drumKit) noexcept;

// What selects the instrument on a channel (1..16): a bank select (controller 0;
// bank 120, the GM2 rhythm bank, for drums, bank 0 otherwise) and then the
// program change. Fixed size, so that the audio thread sends it without
// allocating.
struct Selection
{
    std::array<std::array<uint8_t, 3>, 2> messages;
    static constexpr int sizes[2] = { 3, 2 };
};
Selection selectionFor (int id, int channel) noexcept;
} // namespace brevora::Instruments
