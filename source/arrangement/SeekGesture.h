#pragma once

#include "arrangement/ArrangementGesture.h"

namespace brevora
{
// A press on the ruler: the playhead follows the pointer.
class SeekGesture final : public ArrangementGesture
{
public:
    SeekGesture (ArrangementView& v, juce::Point<int> p);
    bool drag (juce::Point<int> p) override;
};
} // namespace brevora
