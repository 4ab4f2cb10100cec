#pragma once

#include "engine/ControlEvent.h"

namespace brevora
{
// A controller event of the piano roll's working copy, with whether it is
// selected: the flag travels with the event when the points are sorted.
struct ControlPoint
{
    ControlEvent event {};
    bool selected = false;

    friend bool operator== (const ControlPoint&, const ControlPoint&) = default;
};
} // namespace brevora
