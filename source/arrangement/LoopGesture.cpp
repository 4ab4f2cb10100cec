/*
 * Turns a drag along the ruler into a range of whole bars, painted while it lasts and handed to
 * the view on the release.
 */
#include "arrangement/LoopGesture.h"
#include "arrangement/ArrangementPainter.h"
#include "arrangement/ArrangementView.h"

namespace brevora
{
LoopGesture::LoopGesture (ArrangementView& v, juce::Point<int> p)
    : ArrangementGesture (v)
    , anchorBar (barAt (p.x))
    , currentBar (anchorBar)
{
    view.repaint();
}

bool LoopGesture::drag (juce::Point<int> p)
{
    currentBar = barAt (p.x);
    view.repaint();
    return true;
}

// The end bar is exclusive and direction does not matter: a press in bar 5 dragged back to bar 2
// gives 2 to 6.
void LoopGesture::release() { view.setLoop (range()); }

void LoopGesture::paintOver (juce::Graphics& g) const { ArrangementPainter (view).paintLoopBand (g, range(), true); }

int LoopGesture::barAt (int x) const
{
    const auto grid = view.gridArea();
    const auto tick = view.tickAtPixel (juce::jlimit (grid.getX(), grid.getRight(), x) - grid.getX() + view.state().scrollOffset);
    // The grid's right edge may map past the last bar, so the result is clamped.
    return juce::jlimit (0, view.timelineBars() - 1, view.timing().barAtTick (tick));
}
} // namespace brevora
