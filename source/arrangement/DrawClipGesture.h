#pragma once

#include "arrangement/ArrangementGesture.h"
#include "arrangement/ClipComponent.h"

namespace brevora
{
// The Draw tool: a new clip from the press to the pointer, shown as it grows
// and added on the release where it overlaps nothing.
class DrawClipGesture final : public ArrangementGesture
{
public:
    DrawClipGesture (ArrangementView& v, int track, int startQ);
    ~DrawClipGesture() override;

    bool drag (juce::Point<int> p) override;
    void release() override;

private:
    ClipComponent preview;
};
} // namespace brevora
