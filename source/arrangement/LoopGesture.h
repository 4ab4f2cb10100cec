#pragma once

#include "arrangement/ArrangementGesture.h"
#include "engine/LoopRange.h"

namespace brevora
{
// A Shift+drag on the ruler: the loop covers the whole bars from the press to
// the pointer, and loops once the button goes up.
class LoopGesture final : public ArrangementGesture
{
public:
    LoopGesture (ArrangementView& v, juce::Point<int> p);
    bool drag (juce::Point<int> p) override;
    void release() override;
    void paintOver (juce::Graphics& g) const override;

private:
    // The song's bar under the pointer, whatever its meter.
    int barAt (int x) const;
    LoopRange range() const { return { std::min (anchorBar, currentBar), std::max (anchorBar, currentBar) + 1, true }; }

    int anchorBar, currentBar;
};
} // namespace brevora
