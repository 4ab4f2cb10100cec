#pragma once

#include "editor/BrevoraVSTEditor.h"

namespace brevora
{
// One object per gesture, made on the press and dropped on the release: what a
// gesture holds cannot outlive it.
class BrevoraVSTEditor::Gesture
{
public:
    explicit Gesture (BrevoraVSTEditor& e)
        : editor (e)
    {
    }
    virtual ~Gesture() = default;

    // False when the gesture has ended itself (a drag out of the window).
    virtual bool drag (juce::Point<int> editorPoint) = 0;
    // The button went up: the gesture completes. Dropping it without a release
    // abandons it instead.
    virtual void release() {}
    virtual void paintOver (juce::Graphics&) const {}
    // Whether the gesture works on one of these clips (which are going away).
    virtual bool holdsAnyOf (const std::unordered_set<const ScoreComponent*>&) const { return false; }

protected:
    BrevoraVSTEditor& editor;
};
} // namespace brevora
