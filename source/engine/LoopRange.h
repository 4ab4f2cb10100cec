#pragma once

namespace brevora
{
// The loop of the plug-in's own transport, in whole bars: [startBar, endBar).
// Set when endBar > startBar; `on` says whether playback loops over it.
struct LoopRange
{
    int startBar = 0;
    int endBar = 0;
    bool on = false;

    bool isSet() const noexcept { return endBar > startBar; }
    friend bool operator== (const LoopRange&, const LoopRange&) = default;
};
} // namespace brevora
