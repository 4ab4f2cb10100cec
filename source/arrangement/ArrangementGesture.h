#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_set>

namespace brevora
{
class ArrangementView;
class ClipComponent;

// One mouse gesture on the arrangement, made on the press and dropped on the
// release: what a gesture holds cannot outlive it. A gesture dropped without
// a release (Esc, an undo, the song replaced) puts back what it showed.
class ArrangementGesture
{
public:
    explicit ArrangementGesture (ArrangementView& v)
        : view (v)
    {
    }
    virtual ~ArrangementGesture() = default;

    // False when the gesture has ended itself (a drag out of the window).
    virtual bool drag (juce::Point<int> point) = 0;
    // The button went up: the gesture completes.
    virtual void release() {}
    virtual void paintOver (juce::Graphics&) const {}
    // Whether the gesture works on one of these clips (which are going away).
    virtual bool holdsAnyOf (const std::unordered_set<const ClipComponent*>&) const { return false; }

protected:
    ArrangementView& view;
};
} // namespace brevora
