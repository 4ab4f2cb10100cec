/*
 * Scrolls the timeline by the pointer's sideways travel since the previous drag.
 */
#include "arrangement/PanGesture.h"
#include "arrangement/ArrangementView.h"

namespace brevora
{
bool PanGesture::drag (juce::Point<int> p)
{
    view.scrollTimeTo (view.state().scrollOffset + (anchor.x - p.x));
    anchor = p;
    return true;
}
} // namespace brevora
