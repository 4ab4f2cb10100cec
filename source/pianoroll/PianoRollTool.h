#pragma once

namespace brevora
{
// The piano roll's mouse tool.
enum class PianoRollTool
{
    Draw = 0,
    Select = 1,
    Resize = 2,
    Erase = 3
};
} // namespace brevora
