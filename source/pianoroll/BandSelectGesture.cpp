#include "pianoroll/BandSelectGesture.h"
#include "pianoroll/PianoRollComponent.h"

namespace brevora
{
BandSelectGesture::BandSelectGesture (PianoRollComponent& r, juce::Point<int> p)
    : NoteGesture (r)
    , anchor (p)
    , area (p, p)
{
}

void BandSelectGesture::drag (juce::Point<int> p)
{
    area = juce::Rectangle<int> (anchor, p).getIntersection (gridArea());
    const auto geo = roll.geometry();
    std::vector<MidiNote*> inside;
    for (const auto& n : notes())
        if (PianoRollGeometry::hasRow (n->pitch) && geo.drawnBody (*n).toNearestInt().intersects (area))
            inside.push_back (n.get());
    selectOnly (inside);
    roll.repaint();
}

void BandSelectGesture::end() { roll.repaint(); }

// The press let the selection go; so does a band that is called off.
void BandSelectGesture::cancel() { selectOnly ({}); }
} // namespace brevora
