#pragma once

#include "engine/ArrangementConstants.h"

#include <algorithm>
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
    // The song's tempo: the own transport plays at it when no host gives one.
    std::atomic<double> songTempoBpm { 120.0 };

    static_assert (std::atomic<double>::is_always_lock_free);

    // The loop of the plug-in's own transport, kept in ticks (bars of eighth
    // and sixteenth meters do not start on whole quarters), as one value so
    // that the audio thread never reads half of a change.
    class Loop
    {
    public:
        Loop() = default;
        // In whole quarters.
        Loop (int startQ, int endQ, bool isOn) noexcept
            : Loop (fromTicks ((int64_t) startQ * Ticks, (int64_t) endQ * Ticks, isOn))
        {
        }
        static Loop fromTicks (int64_t startTick, int64_t endTick, bool isOn) noexcept
        {
            Loop l;
            l.start = (int32_t) std::clamp<int64_t> (startTick, 0, 0x7fffffff);
            l.end = (int32_t) std::clamp<int64_t> (endTick, 0, 0x7fffffff);
            l.on = isOn;
            return l;
        }

        double startQ() const noexcept { return (double) start / Ticks; }
        double endQ() const noexcept { return (double) end / Ticks; }
        bool isOn() const noexcept { return on; }
        bool isActive() const noexcept { return on && end > start; }

        uint64_t packed() const noexcept { return ((uint64_t) (uint32_t) end << 32) | ((uint64_t) (uint32_t) start << 1) | (on ? 1u : 0u); }
        static Loop unpacked (uint64_t v) noexcept
        {
            Loop l;
            l.start = (int32_t) ((v >> 1) & 0x7fffffffu);
            l.end = (int32_t) (uint32_t) (v >> 32);
            l.on = (v & 1u) != 0;
            return l;
        }
        friend bool operator== (const Loop&, const Loop&) = default;

    private:
        static constexpr int Ticks = TicksPerQuarter;
        int32_t start = 0, end = 0;
        bool on = false;
    };
    void setLoop (Loop l) noexcept { loop = l.packed(); }
    Loop getLoop() const noexcept { return Loop::unpacked (loop.load()); }

    // Stopped at quarter 0 at the song's tempo; the loop belongs to the song
    // and is set by whoever shows it.
    void reset() noexcept
    {
        playing = false;
        positionQ = 0.0;
        tempoBpm = songTempoBpm.load();
    }

private:
    std::atomic<uint64_t> loop { 0 };
    static_assert (std::atomic<uint64_t>::is_always_lock_free);
};
} // namespace brevora
