/*
 * Paints one clip in layers: the shared body image or a direct drawing of it, then the notes, then
 * a veil when dimmed. The placement accessors answer from the preview while there is one and from
 * the song's clip otherwise, so layout code need not know which applies. Setting or ending a
 * preview neither moves nor repaints the component; the caller lays it out afterwards.
 */
#include "arrangement/ClipComponent.h"
#include "engine/ArrangementConstants.h"
#include "look/Palette.h"

#include <algorithm>

namespace brevora
{
ClipComponent::ClipComponent (SongClipPtr clipToShow)
    : shown (std::move (clipToShow))
{
    // The parent's clipped painting of a child scans all later siblings for
    // opaque ones: quadratic in the number of clips. paint() clips itself.
    setPaintingIsUnclipped (true);
}

void ClipComponent::show (SongClipPtr clipToShow)
{
    if (clipToShow == shown)
        return;
    // Compared before the old version is replaced. A new placement or mute alone asks for no
    // repaint here, as the picture holds only size, notes and dimming.
    const bool notesChanged = clipToShow->record.notes != shown->record.notes;
    shown = std::move (clipToShow);
    if (notesChanged)
        repaint();
}

void ClipComponent::showPreview (int track, int startQ, int lengthQ) { preview = Placement { track, startQ, lengthQ }; }

void ClipComponent::endPreview() { preview.reset(); }

void ClipComponent::paint (juce::Graphics& g)
{
    // Painting is unclipped, so this keeps the drawing inside the clip's own bounds and stops
    // early when none of it needs painting.
    if (!g.reduceClipRegion (getLocalBounds()))
        return;

    const int w = getWidth(), h = getHeight();
    const bool empty = notes().empty();

    if (const auto* body = bodyImages->get (w, h, g.getInternalContext().getPhysicalPixelScaleFactor(), empty))
    {
        // At scale 1 the image fits pixel for pixel. At scale 2 it is twice the size, so it is
        // drawn at 0.5 to fill the same logical area.
        if (body->getWidth() == w && body->getHeight() == h)
            g.drawImageAt (*body, 0, 0);
        else
            g.drawImageTransformed (
                *body, juce::AffineTransform::scale ((float) w / (float) body->getWidth(), (float) h / (float) body->getHeight()));
    }
    else
    {
        ClipBodyImages::paintBody (g, w, h, empty);
    }

    if (!empty)
        paintNotePreview (g);

    if (dimmed)
    {
        g.setColour (Palette::windowBackground.withAlpha (0.65f));
        g.fillRect (getLocalBounds());
    }
}

void ClipComponent::setDimmed (bool shouldBeDimmed)
{
    if (std::exchange (dimmed, shouldBeDimmed) != shouldBeDimmed)
        repaint();
}

void ClipComponent::paintNotePreview (juce::Graphics& g)
{
    const auto a = getLocalBounds().reduced (4, 6);
    if (a.getWidth() <= 0 || a.getHeight() <= 0)
        return;

    int lo = 127, hi = 0;
    const auto& notes = shown->record.notes;
    for (const auto& note : notes)
    {
        lo = std::min (lo, (int) note.pitch);
        hi = std::max (hi, (int) note.pitch);
    }
    // Counts both end pitches, so a clip with a single pitch has a range of 1 and the divisions
    // below never meet zero.
    const int range = std::max (1, hi - lo + 1);

    // A clip of no length (possible in a restored state) is drawn as 1 quarter.
    const float clipTicks = (float) std::max (1, lengthQ()) * (float) TicksPerQuarter;
    // Rows are at least 2 pixels high, so in a low clip with a wide range neighbouring pitches may
    // overlap.
    const int rowHeight = std::max (2, a.getHeight() / range);

    // Only notes that can reach the visible bounds are drawn.
    const auto clipArea = g.getClipBounds();
    g.setColour (Palette::text.withAlpha (0.7f));
    for (const auto& note : notes)
    {
        const int x = a.getX() + (int) ((float) note.startTick / clipTicks * (float) a.getWidth());
        const int w = std::max (2, (int) ((float) note.lengthTicks / clipTicks * (float) a.getWidth()));
        // The highest pitch sits at the top: with pitches 60 to 71 in an area 60 pixels high, rows
        // are 5 high and pitch 65 is drawn 30 pixels down.
        const int y = a.getY() + (int) ((float) (hi - note.pitch) / (float) range * (float) a.getHeight());
        if (x > clipArea.getRight() || x + w < clipArea.getX())
            continue;
        g.fillRect (x, y, w, rowHeight);
    }
}

} // namespace brevora
