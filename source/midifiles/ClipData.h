#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ClipRecord.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace brevora
{
// One clip as the MIDI reader describes it: a file track with notes or
// controller events (track = the file's track index + 1), starting at the
// whole quarter at or before the track's first event, its notes and events
// counted from there, lengthQ whole quarters covering them, at least 1.
using ClipData = ClipRecord;

// The clip of a track's notes and controller events, given at their times
// from the song's start (not both empty): it starts at the whole quarter at
// or before the first note or event, so tracks stay aligned with each other
// and the bar lines, and they count from there. Its length covers every note
// and puts every event before the clip's end. Events are clamped to their
// ranges and kept in tick order. Every import of files and scores places
// clips this way.
inline ClipData clipInPlace (int track, std::vector<MidiNote> notes, std::vector<ControlEvent> controls = {})
{
    constexpr auto none = std::numeric_limits<int64_t>::max();
    int64_t first = none, lastEnd = 0;
    for (const auto& n : notes)
    {
        first = std::min<int64_t> (first, n.startTick);
        lastEnd = std::max (lastEnd, (int64_t) n.startTick + n.lengthTicks);
    }
    for (const auto& e : controls)
    {
        first = std::min<int64_t> (first, e.tick);
        lastEnd = std::max (lastEnd, (int64_t) e.tick + 1);
    }
    const auto clipStart = first == none ? 0 : first / TicksPerQuarter * TicksPerQuarter;
    for (auto& n : notes)
        n.startTick -= (int) clipStart;
    for (auto& e : controls)
    {
        e.tick -= (int) clipStart;
        e = e.clamped();
    }
    const auto byTick = [] (const ControlEvent& a, const ControlEvent& b) { return a.tick < b.tick; };
    if (!std::is_sorted (controls.begin(), controls.end(), byTick))
        std::stable_sort (controls.begin(), controls.end(), byTick);
    return { track,
             (int) (clipStart / TicksPerQuarter),
             (int) std::max<int64_t> (1, (lastEnd - clipStart + TicksPerQuarter - 1) / TicksPerQuarter),
             std::move (notes),
             false,
             std::move (controls) };
}
} // namespace brevora
