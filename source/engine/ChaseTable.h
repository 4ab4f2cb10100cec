#pragma once

#include "engine/ArrangementConstants.h"
#include "engine/PlaybackControl.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brevora
{
// Every controller value of the audible clips, by channel and lane, in the
// order they play: what a jump looks up to put each lane where the song has
// it. Built on the message thread with a snapshot; the audio thread only
// searches it. Immutable, so snapshots whose controllers are the same share it.
class ChaseTable
{
public:
    // From the snapshot's controller events, ordered as they play.
    explicit ChaseTable (std::span<const PlaybackControl> ordered);

    struct Lane
    {
        uint32_t first = 0, count = 0; // its run in times and values
        uint8_t lane = 0;
    };

    // The lanes a channel (1..16) has events of, in lane order.
    std::span<const Lane> lanesOf (int channel) const noexcept
    {
        const auto c = (size_t) ((channel - 1) & 15);
        return { lanes.data() + laneStart[c], laneStart[c + 1] - laneStart[c] };
    }

    // Where in a lane's run the events at or after timeQ begin: the entry
    // before it (when the result is above lane.first) holds the lane's value
    // just before timeQ.
    uint32_t firstAtOrAfter (const Lane& lane, double timeQ) const noexcept;

    double timeAt (uint32_t index) const noexcept { return times[index]; }
    int valueAt (uint32_t index) const noexcept { return values[index]; }

    // Tells apart what two tables hold for a channel: equal when its events
    // (times, lanes, values, order) are.
    uint64_t signatureOf (int channel) const noexcept { return signatures[(size_t) ((channel - 1) & 15)]; }

    // The signature of a channel with no controller events.
    static constexpr uint64_t EmptySignature = 0;

private:
    std::vector<double> times;
    std::vector<int16_t> values;
    std::vector<Lane> lanes;
    std::array<size_t, MidiChannels + 1> laneStart {};
    std::array<uint64_t, MidiChannels> signatures {};
};
} // namespace brevora
