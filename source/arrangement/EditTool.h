#pragma once

namespace brevora
{
// The arrangement's mouse tool. "Delete" is a command, not a tool.
enum class EditTool
{
    Select = 0,
    Draw = 1,
    Drag = 2,
    Resize = 3
};
} // namespace brevora
