#pragma once

#include "engine/ControlEvent.h"

#include <algorithm>
#include <cmath>

namespace brevora
{
// The controller lane's arithmetic between pixels, ticks and values, apart
// from any component. Values rise from `bottom` (the lowest) to `top` (the
// highest); pitch bend's centre (0) lies halfway, positive bends above it.
struct ControllerLaneGeometry
{
    int lane = ControlEvent::PitchBendLane; // ControlEvent::lane()
    int top = 0, bottom = 1;                // the values' pixel span, inclusive

    static bool isBipolar (int lane) noexcept { return lane == ControlEvent::PitchBendLane; }
    static int minValueOf (int lane) noexcept { return isBipolar (lane) ? ControlEvent::MinPitchBend : 0; }
    static int maxValueOf (int lane) noexcept { return isBipolar (lane) ? ControlEvent::MaxPitchBend : 127; }

    int minValue() const noexcept { return minValueOf (lane); }
    int maxValue() const noexcept { return maxValueOf (lane); }
    float centreY() const noexcept { return (float) (top + bottom) * 0.5f; }
    // Where a bar starts: the centre for pitch bend, the bottom for the others.
    float baseY() const noexcept { return isBipolar (lane) ? centreY() : (float) bottom; }

    float yOfValue (int value) const noexcept
    {
        const int v = std::clamp (value, minValue(), maxValue());
        if (isBipolar (lane))
        {
            // Each half has its own scale: -8192 reaches the bottom, 8191 the top.
            const float half = (float) (bottom - top) * 0.5f;
            return centreY() - (float) v * half / (float) (v >= 0 ? ControlEvent::MaxPitchBend : -ControlEvent::MinPitchBend);
        }
        return (float) bottom - (float) v * (float) (bottom - top) / (float) maxValue();
    }

    int valueAt (int y) const noexcept
    {
        if (bottom <= top)
            return isBipolar (lane) ? 0 : minValue();
        if (isBipolar (lane))
        {
            const float half = (float) (bottom - top) * 0.5f;
            const float up = (centreY() - (float) y) / half; // -1 .. 1 within the lane
            const float v = up * (float) (up >= 0.0f ? ControlEvent::MaxPitchBend : -ControlEvent::MinPitchBend);
            return std::clamp ((int) std::lround (v), minValue(), maxValue());
        }
        const float v = (float) (bottom - y) * (float) maxValue() / (float) (bottom - top);
        return std::clamp ((int) std::lround (v), minValue(), maxValue());
    }

    // The ticks between two points a freehand drag leaves: a grid step or a
    // pixel, whichever is coarser.
    static int thinningStep (int gridTicks, float pixelsPerTick) noexcept
    {
        const int perPixel = pixelsPerTick > 0.0f ? (int) std::ceil (1.0f / pixelsPerTick - 1.0e-4f) : 1;
        return std::max ({ 1, gridTicks, perPixel });
    }
    // The start of the step a tick lies in.
    static int stepStart (int tick, int step) noexcept { return step <= 1 ? std::max (0, tick) : std::max (0, tick) / step * step; }
};
} // namespace brevora
