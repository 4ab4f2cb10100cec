/*
 * Lays the controller events out as one contiguous run per channel and lane, so that looking up a
 * lane's value at a time is a binary search. The constructor fills the runs, then lists each
 * channel's non-empty lanes and hashes their contents into its signature. The search relies on the
 * events arriving in time order.
 */
#include "engine/ChaseTable.h"

#include "engine/ControlEvent.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace brevora
{
ChaseTable::ChaseTable (std::span<const PlaybackControl> ordered)
{
    // One counting pass by (channel, lane), one pass that places each event:
    // the order in which they play is kept within a lane, with no sort.
    constexpr size_t NumKeys = (size_t) MidiChannels * ControlEvent::NumLanes;
    std::vector<uint32_t> start (NumKeys + 1, 0);
    const auto keyOf = [] (const PlaybackControl& e) { return (size_t) (e.channel() - 1) * ControlEvent::NumLanes + e.lane; };

    // Counts go one slot up, so that after the summing start[k] is where key k begins and start[k
    // + 1] where it ends: counts 2, 0, 3 become 0, 2, 2, 5.
    for (const auto& e : ordered)
        ++start[keyOf (e) + 1];
    for (size_t k = 0; k < NumKeys; ++k)
        start[k + 1] += start[k];

    times.resize (ordered.size());
    values.resize (ordered.size());
    // A moving copy, since start must still delimit the runs below.
    std::vector<uint32_t> next (start.begin(), start.end() - 1);
    for (const auto& e : ordered)
    {
        const auto i = next[keyOf (e)]++;
        times[i] = e.timeQ;
        values[i] = e.value;
    }

    for (size_t c = 0; c < (size_t) MidiChannels; ++c)
    {
        laneStart[c] = lanes.size();
        uint64_t hash = EmptySignature;
        for (size_t l = 0; l < (size_t) ControlEvent::NumLanes; ++l)
        {
            const auto key = c * ControlEvent::NumLanes + l;
            if (start[key + 1] == start[key])
                continue;
            lanes.push_back ({ start[key], start[key + 1] - start[key], (uint8_t) l });

            // FNV-1a over the lane and its (time, value) pairs.
            const auto mix = [&hash] (uint64_t v)
            {
                for (int b = 0; b < 8; ++b)
                    hash = (hash ^ ((v >> (8 * b)) & 0xff)) * 0x100000001b3ull;
            };
            // Seeded only at a lane with events, so a channel without events keeps EmptySignature.
            if (hash == EmptySignature)
                hash = 0xcbf29ce484222325ull;
            mix (l);
            for (auto i = start[key]; i < start[key + 1]; ++i)
            {
                mix (std::bit_cast<uint64_t> (times[i]));
                mix ((uint64_t) (int64_t) values[i]);
            }
        }
        signatures[c] = hash;
    }
    // The closing bound, which lanesOf reads for channel 16.
    laneStart[MidiChannels] = lanes.size();
}

// The result indexes the whole table, not the lane's run; it equals first + count when every event
// lies earlier.
uint32_t ChaseTable::firstAtOrAfter (const Lane& lane, double timeQ) const noexcept
{
    const auto* begin = times.data() + lane.first;
    return (uint32_t) (std::lower_bound (begin, begin + lane.count, timeQ) - times.data());
}
} // namespace brevora
