#pragma once

#include "arrangement/ArrangementGesture.h"

namespace brevora
{
// The Select tool on empty grid: the clips the band touches are selected.
class ClipBandGesture final : public ArrangementGesture
{
public:
    ClipBandGesture (ArrangementView& v, juce::Point<int> p)
        : ArrangementGesture (v)
        , anchor (p)
        , band (p, p)
    {
    }
    ~ClipBandGesture() override;

    bool drag (juce::Point<int> p) override;
    void paintOver (juce::Graphics& g) const override;

private:
    juce::Point<int> anchor;
    juce::Rectangle<int> band;
};
} // namespace brevora
