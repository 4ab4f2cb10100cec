#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brevora
{
// What a controller event of a clip changes on its track's channel.
enum class ControlType : uint8_t
{
    controlChange,  // a controller number 0..119, value 0..127
    pitchBend,      // value -8192..8191, 0 the centre
    channelPressure // value 0..127
};

// One controller event of a clip. The tick counts from the clip's start, like a
// note's. Values are kept in range by `clamped` wherever events come in.
struct ControlEvent
{
    int32_t tick = 0;
    ControlType type = ControlType::controlChange;
    int32_t number = 0; // the controller number of a control change; 0 otherwise
    int32_t value = 0;

    friend bool operator== (const ControlEvent&, const ControlEvent&) = default;

    // The controller numbers a clip may hold: 120..127 are channel mode
    // messages (all notes off, reset), not controllers.
    static constexpr int MaxControllerNumber = 119;
    static constexpr int MinPitchBend = -8192;
    static constexpr int MaxPitchBend = 8191;

    // The same event with its number and value within their ranges, its tick
    // not before the clip's start.
    ControlEvent clamped() const noexcept
    {
        auto e = *this;
        e.tick = std::max (0, e.tick);
        if (e.type == ControlType::pitchBend)
        {
            e.number = 0;
            e.value = std::clamp (e.value, MinPitchBend, MaxPitchBend);
        }
        else if (e.type == ControlType::channelPressure)
        {
            e.number = 0;
            e.value = std::clamp (e.value, 0, 127);
        }
        else
        {
            e.number = std::clamp (e.number, 0, MaxControllerNumber);
            e.value = std::clamp (e.value, 0, 127);
        }
        return e;
    }

    // Tells controllers apart: what a later event of the same lane overrides.
    // 0..119 control changes, 120 pitch bend, 121 channel pressure.
    static constexpr int NumLanes = MaxControllerNumber + 3;
    static constexpr int PitchBendLane = MaxControllerNumber + 1;
    static constexpr int PressureLane = MaxControllerNumber + 2;
    int lane() const noexcept
    {
        return type == ControlType::pitchBend ? PitchBendLane : type == ControlType::channelPressure ? PressureLane : number;
    }
    static ControlEvent forLane (int lane, int32_t tick, int32_t value) noexcept
    {
        if (lane == PitchBendLane)
            return { tick, ControlType::pitchBend, 0, value };
        if (lane == PressureLane)
            return { tick, ControlType::channelPressure, 0, value };
        return { tick, ControlType::controlChange, lane, value };
    }

    // The value a lane rests at when nothing has moved it: pitch bend at the
    // centre, the sustain pedal up, no pressure. Other controllers have no
    // agreed rest value.
    static constexpr int SustainController = 64;
    static std::optional<int32_t> restValueOf (int lane) noexcept
    {
        if (lane == PitchBendLane || lane == PressureLane || lane == SustainController)
            return 0;
        return std::nullopt;
    }

    // The MIDI message on a channel (1..16).
    void toBytes (int channel, uint8_t (&bytes)[3], int& size) const noexcept
    {
        const auto ch = (uint8_t) ((channel - 1) & 0x0f);
        if (type == ControlType::pitchBend)
        {
            const auto v = (uint32_t) (std::clamp (value, MinPitchBend, MaxPitchBend) + 8192);
            bytes[0] = (uint8_t) (0xe0 | ch);
            bytes[1] = (uint8_t) (v & 0x7f);
            bytes[2] = (uint8_t) ((v >> 7) & 0x7f);
            size = 3;
        }
        else if (type == ControlType::channelPressure)
        {
            bytes[0] = (uint8_t) (0xd0 | ch);
            bytes[1] = (uint8_t) std::clamp (value, 0, 127);
            bytes[2] = 0;
            size = 2;
        }
        else
        {
            bytes[0] = (uint8_t) (0xb0 | ch);
            bytes[1] = (uint8_t) std::clamp (number, 0, MaxControllerNumber);
            bytes[2] = (uint8_t) std::clamp (value, 0, 127);
            size = 3;
        }
    }

    // The names the saved state gives the types.
    static std::string_view typeName (ControlType t) noexcept
    {
        return t == ControlType::pitchBend ? "pitchBend" : t == ControlType::channelPressure ? "pressure" : "cc";
    }
    static std::optional<ControlType> typeNamed (std::string_view name) noexcept
    {
        if (name == "cc")
            return ControlType::controlChange;
        if (name == "pitchBend")
            return ControlType::pitchBend;
        if (name == "pressure")
            return ControlType::channelPressure;
        return std::nullopt;
    }
};
} // namespace brevora
