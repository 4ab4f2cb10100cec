#pragma once

#include "engine/RecordedInput.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

namespace brevora
{
// A fixed-size single-producer single-consumer queue from the audio thread to
// whoever builds the takes. Pushing never allocates, locks or waits: what
// does not fit is counted and dropped.
class RecordQueue
{
public:
    static constexpr int DefaultCapacity = 1 << 15;

    explicit RecordQueue (int capacity = DefaultCapacity);

    // Audio thread. False (and counted) when the queue is full.
    bool push (const RecordedInput& item) noexcept { return push (&item, 1) == 1; }
    // As many of `count` items as fit, in one go; the rest are counted lost.
    int push (const RecordedInput* first, int count) noexcept;
    // Counts an event dropped before it reached the queue.
    void countLost (uint32_t n = 1) noexcept { lost.fetch_add (n, std::memory_order_relaxed); }

    // The one consumer: everything waiting, in order, appended to `into`.
    void popAll (std::vector<RecordedInput>& into);

    // Any thread: the events lost since the queue was made.
    uint32_t lostEvents() const noexcept { return lost.load (std::memory_order_relaxed); }

private:
    juce::AbstractFifo fifo;
    std::vector<RecordedInput> items;
    std::atomic<uint32_t> lost { 0 };
};
} // namespace brevora
