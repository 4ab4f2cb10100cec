#pragma once

#include "arrangement/ArrangementGesture.h"

namespace brevora
{
// The Resize tool on a clip's right edge: its length follows the pointer and
// becomes one undoable step on the release.
class ResizeClipGesture final : public ArrangementGesture
{
public:
    ResizeClipGesture (ArrangementView& v, ClipComponent& c);
    // Dropped without a release: the clip shows the song again.
    ~ResizeClipGesture() override;

    bool drag (juce::Point<int> p) override;
    void release() override;
    bool holdsAnyOf (const std::unordered_set<const ClipComponent*>& gone) const override { return gone.count (&clip) > 0; }

private:
    ClipComponent& clip;
    bool released = false;
};
} // namespace brevora
