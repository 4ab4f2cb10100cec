#include "engine/ScoreComponent.h"

namespace brevora
{
ScoreComponent::ScoreComponent (int trackNumber, int startQuarter, int lengthQuarters)
    : track (trackNumber)
    , startQ (startQuarter)
    , lengthQ (lengthQuarters)
{
}

void ScoreComponent::paint (juce::Graphics& g)
{
    const auto deepSkyBlue = juce::Colour (0xff00bfff);
    const auto b = getLocalBounds().toFloat();
    g.setColour (deepSkyBlue.withAlpha (0.35f));
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (deepSkyBlue);
    g.drawRoundedRectangle (b, 3.0f, 1.5f);

    if (notes.empty())
    {
        // Placeholder: four short lines, like lines of text.
        const auto r = getLocalBounds().reduced (6, 4);
        g.setColour (juce::Colours::white.withAlpha (0.6f));
        for (int i = 0; i < 4; ++i)
            g.fillRect (r.getX(), r.getY() + 8 * i, std::max (6, r.getWidth() / 3), 4);
        return;
    }

    paintNotePreview (g);
}

void ScoreComponent::paintNotePreview (juce::Graphics& g)
{
    const auto a = getLocalBounds().reduced (4, 6);
    if (a.getWidth() <= 0 || a.getHeight() <= 0)
        return;

    int lo = 127, hi = 0;
    for (const auto& note : notes)
    {
        lo = std::min (lo, (int) note.pitch);
        hi = std::max (hi, (int) note.pitch);
    }
    const int range = std::max (1, hi - lo + 1);

    // A clip of no length (possible in a restored state) is drawn as 1 quarter.
    const float clipTicks = (float) std::max (1, lengthQ) * 960.0f;
    const int rowHeight = std::max (2, a.getHeight() / range);

    // Only notes that can reach the visible bounds are drawn.
    const auto clipArea = g.getClipBounds();
    g.setColour (juce::Colours::white.withAlpha (0.7f));
    for (const auto& note : notes)
    {
        const int x = a.getX() + (int) ((float) note.startTick / clipTicks * (float) a.getWidth());
        const int w = std::max (2, (int) ((float) note.lengthTicks / clipTicks * (float) a.getWidth()));
        const int y = a.getY() + (int) ((float) (hi - note.pitch) / (float) range * (float) a.getHeight());
        if (x > clipArea.getRight() || x + w < clipArea.getX())
            continue;
        g.fillRect (x, y, w, rowHeight);
    }
}

bool clipOverlaps (const ClipList& clips, int track, int startQ, int lengthQ, const ScoreComponent* ignore) noexcept
{
    // 64-bit ends: restored states may hold values near the int limits.
    const auto end = (int64_t) startQ + lengthQ;

    for (const auto& clip : clips)
    {
        if (clip == nullptr || clip.get() == ignore || clip->track != track)
            continue;

        const auto clipEnd = (int64_t) clip->startQ + clip->lengthQ;
        if (clip->startQ < end && startQ < clipEnd)
            return true;
    }
    return false;
}
} // namespace brevora
