#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace brevora
{
// Where each sample of the block lies in the song while the transport rolls:
// the windows the block played, in sample order. A window that begins after a
// jump (a start, a seek, a loop) says so. Filled and read on the audio thread.
class BlockTimeline
{
public:
    struct Segment
    {
        int firstSample = 0, numSamples = 0;
        double startQ = 0.0, qps = 0.0; // position of the first sample, quarters a sample
        bool afterJump = false;

        double positionOf (int sample) const noexcept { return startQ + (sample - firstSample) * qps; }
        double endQ() const noexcept { return startQ + numSamples * qps; }
    };
    // More windows than this in one block (a loop shorter than a sixteenth of
    // a block) extend the last one.
    static constexpr int MaxSegments = 16;

    void clear() noexcept { count = 0; }
    // The next window [startQ, startQ + numSamples * qps) from firstSample.
    void add (int firstSample, int numSamples, double startQ, double qps) noexcept
    {
        if (numSamples <= 0)
            return;
        if (count == MaxSegments)
        {
            auto& last = segments[(std::size_t) count - 1];
            last.numSamples = firstSample + numSamples - last.firstSample;
            return;
        }
        segments[(std::size_t) count++] = { firstSample, numSamples, startQ, qps, std::exchange (jumpPending, false) };
    }
    // The next window begins after a jump.
    void markJump() noexcept { jumpPending = true; }

    bool isRolling() const noexcept { return count > 0; }
    int size() const noexcept { return count; }
    const Segment& operator[] (int i) const noexcept { return segments[(std::size_t) i]; }

private:
    std::array<Segment, MaxSegments> segments {};
    int count = 0;
    bool jumpPending = false;
};
} // namespace brevora
