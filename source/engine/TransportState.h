#pragma once

#include <atomic>
#include <cstdint>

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

    // The loop of the plug-in's own transport, in quarters, as one value so
    // that the audio thread never reads half of a change.
    struct Loop
    {
        int startQ = 0, endQ = 0;
        bool on = false;

        bool isActive() const noexcept { return on && endQ > startQ && startQ >= 0; }
        friend bool operator== (const Loop&, const Loop&) = default;
    };
    void setLoop (Loop l) noexcept
    {
        loop = ((uint64_t) (uint32_t) l.endQ << 32) | ((uint64_t) ((uint32_t) l.startQ & 0x7fffffffu) << 1) | (l.on ? 1u : 0u);
    }
    Loop getLoop() const noexcept
    {
        const auto v = loop.load();
        return { (int) ((v >> 1) & 0x7fffffffu), (int) (uint32_t) (v >> 32), (v & 1u) != 0 };
    }

    // Stopped at quarter 0 and 120 bpm; the loop belongs to the song and is
    // set by whoever shows it.
    void reset() noexcept
    {
        playing = false;
        positionQ = 0.0;
        tempoBpm = 120.0;
    }

private:
    std::atomic<uint64_t> loop { 0 };
    static_assert (std::atomic<uint64_t>::is_always_lock_free);
};
} // namespace brevora
