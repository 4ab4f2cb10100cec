#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/ClipRecord.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace brevora
{
// One clip as the MIDI reader describes it: a file track with notes (track =
// the file's track index + 1), starting at the whole quarter at or before the
// track's first note, its notes counted from there, lengthQ whole quarters
// covering them, at least 1.
using ClipData = ClipRecord;

// The clip of a track's notes, given at their times from the song's start
// (none empty): it starts at the whole quarter at or before the first note,
// so tracks stay aligned with each other and the bar lines, and its notes
// count from there. Every import of files and scores places clips this way.
inline ClipData clipInPlace (int track, std::vector<MidiNote> notes)
{
    int64_t first = notes.front().startTick, lastEnd = 0;
    for (const auto& n : notes)
    {
        first = std::min<int64_t> (first, n.startTick);
        lastEnd = std::max (lastEnd, (int64_t) n.startTick + n.lengthTicks);
    }
    const auto clipStart = first / TicksPerQuarter * TicksPerQuarter;
    for (auto& n : notes)
        n.startTick -= (int) clipStart;
    return { track,
             (int) (clipStart / TicksPerQuarter),
             (int) std::max<int64_t> (1, (lastEnd - clipStart + TicksPerQuarter - 1) / TicksPerQuarter),
             std::move (notes) };
}
} // namespace brevora
