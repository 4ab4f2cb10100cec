#pragma once

#include <atomic>

namespace brevora
{
// The transport's values that both threads read and write. Each is a lock-free
// atomic; nothing relies on an order between them.
struct TransportState
{
    std::atomic<bool> playing { false };
    std::atomic<double> positionQ { 0.0 };
    std::atomic<double> tempoBpm { 120.0 };

    static_assert (std::atomic<double>::is_always_lock_free);

    void reset() noexcept
    {
        playing = false;
        positionQ = 0.0;
        tempoBpm = 120.0;
    }
};
} // namespace brevora
