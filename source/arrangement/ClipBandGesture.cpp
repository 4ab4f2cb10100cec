/*
 * Selects clips with a rubber band stretched from the press to the pointer. Each drag rebuilds the
 * selection from nothing, so a clip the band has left drops out again, and paintOver draws the
 * band that drag last stored.
 */
#include "arrangement/ClipBandGesture.h"
#include "arrangement/ArrangementView.h"
#include "look/Palette.h"

namespace brevora
{
ClipBandGesture::~ClipBandGesture() { view.repaint(); }

bool ClipBandGesture::drag (juce::Point<int> p)
{
    const auto grid = view.gridArea();
    // The rectangle between two points has no negative size, so dragging up or left works too.
    band = juce::Rectangle<int> (anchor, p).getIntersection (grid);
    auto& state = view.state();
    state.selectedClips.clear();
    for (const auto& clip : view.clips())
        if (clip->getBounds().translated (grid.getX(), grid.getY()).intersects (band))
            state.selectedClips.push_back (clip.get());
    state.selectedClip = state.selectedClips.empty() ? nullptr : state.selectedClips.front();
    view.repaint();
    return true;
}

void ClipBandGesture::paintOver (juce::Graphics& g) const
{
    if (band.isEmpty())
        return;
    g.setColour (Palette::multiSelection.withAlpha (0.15f));
    g.fillRect (band);
    g.setColour (Palette::multiSelection.withAlpha (0.6f));
    g.drawRect (band, 1);
}
} // namespace brevora
