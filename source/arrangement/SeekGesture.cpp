/*
 * Moves the playhead to the pointer on the press and again on each drag.
 */
#include "arrangement/SeekGesture.h"
#include "arrangement/ArrangementView.h"

namespace brevora
{
SeekGesture::SeekGesture (ArrangementView& v, juce::Point<int> p)
    : ArrangementGesture (v)
{
    view.seekToX (p.x);
}

bool SeekGesture::drag (juce::Point<int> p)
{
    view.seekToX (p.x);
    return true;
}
} // namespace brevora
