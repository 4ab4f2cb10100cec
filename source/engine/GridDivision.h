#pragma once

#include "engine/ArrangementConstants.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>

namespace brevora::GridDivision
{
// The snapping grid of the arrangement and of the piano roll: the menu's
// entries (ids 1..7 in this order) and their steps in ticks.
inline constexpr std::array<const char*, 7> Labels { "1/4", "1/8", "1/16", "1/32", "1/4T", "1/8T", "1/16T" };
inline constexpr std::array<int, 7> Ticks { TicksPerQuarter,         TicksPerQuarter / 2, TicksPerQuarter / 4, TicksPerQuarter / 8,
                                            TicksPerQuarter * 2 / 3, TicksPerQuarter / 3, TicksPerQuarter / 6 };
static_assert (TicksPerQuarter % 24 == 0, "every step is a whole number of ticks");
inline constexpr int DefaultId = 3; // 1/16

// The step of a menu id; any other id gives the default's.
constexpr int ticksForId (int id) noexcept
{
    return id >= 1 && id <= (int) Ticks.size() ? Ticks[(size_t) (id - 1)] : Ticks[(size_t) (DefaultId - 1)];
}

// The nearest multiple of the step, halves going up (toward zero below 0), in
// wide arithmetic so that no tick count overflows; the result is kept in int.
constexpr int snap (int64_t ticks, int gridTicks) noexcept
{
    const int64_t g = std::max (1, gridTicks);
    return (int) std::clamp<int64_t> (g * ((ticks + g / 2) / g), INT_MIN, INT_MAX);
}

// Fills a grid menu (a juce::ComboBox) with the entries, the default chosen.
template <typename Menu>
void fillMenu (Menu& menu)
{
    for (size_t i = 0; i < Labels.size(); ++i)
        menu.addItem (Labels[i], (int) i + 1);
    menu.setSelectedId (DefaultId, juce::dontSendNotification);
}
} // namespace brevora::GridDivision
