#include "engine/ScoreComponent.h"

#include <algorithm>

namespace brevora
{
namespace
{
    // The clip's fill, outline and (for an empty clip) placeholder, in a w x h area.
    void paintBody (juce::Graphics& g, int w, int h, bool empty)
    {
        const auto deepSkyBlue = juce::Colour (0xff00bfff);
        const auto b = juce::Rectangle<int> (w, h).toFloat();
        g.setColour (deepSkyBlue.withAlpha (0.35f));
        g.fillRoundedRectangle (b, 3.0f);
        g.setColour (deepSkyBlue);
        g.drawRoundedRectangle (b, 3.0f, 1.5f);

        if (empty)
        {
            // Placeholder: four short lines, like lines of text.
            const auto r = juce::Rectangle<int> (w, h).reduced (6, 4);
            g.setColour (juce::Colours::white.withAlpha (0.6f));
            for (int i = 0; i < 4; ++i)
                g.fillRect (r.getX(), r.getY() + 8 * i, std::max (6, r.getWidth() / 3), 4);
        }
    }

    // Clip bodies depend only on size and emptiness, and a crowded arrangement
    // has few sizes: each is rendered once and then blitted, which costs far
    // less than filling and stroking a rounded rectangle for every clip.
    class BodyImages
    {
    public:
        // Null when the body is too large to be worth keeping, or when the
        // scale is fractional: a prepared image would be resampled, blurring
        // the outline.
        const juce::Image* get (int w, int h, float scale, bool empty)
        {
            if (!(scale >= 1.0f && scale <= 4.0f) || !juce::exactlyEqual (scale, std::round (scale)))
                return nullptr;

            const int iw = juce::roundToInt ((float) w * scale), ih = juce::roundToInt ((float) h * scale);
            if (iw <= 0 || ih <= 0 || (int64_t) iw * ih > maxPixels)
                return nullptr;

            for (auto& entry : entries)
                if (entry.w == w && entry.h == h && juce::exactlyEqual (entry.scale, scale) && entry.empty == empty)
                {
                    entry.lastUse = ++uses;
                    return &entry.image;
                }

            if (entries.size() >= maxEntries)
                entries.erase (std::min_element (entries.begin(), entries.end(), [] (auto& a, auto& b) { return a.lastUse < b.lastUse; }));

            juce::Image image (juce::Image::ARGB, iw, ih, true);
            {
                juce::Graphics ig (image);
                ig.addTransform (juce::AffineTransform::scale ((float) iw / (float) w, (float) ih / (float) h));
                paintBody (ig, w, h, empty);
            }
            entries.push_back ({ w, h, scale, empty, ++uses, image });
            return &entries.back().image;
        }

    private:
        struct Entry
        {
            int w, h;
            float scale;
            bool empty;
            uint64_t lastUse;
            juce::Image image;
        };

        static constexpr int64_t maxPixels = 256 * 256;
        static constexpr size_t maxEntries = 64;
        std::vector<Entry> entries;
        uint64_t uses = 0;
    };

    BodyImages& bodyImages()
    {
        static BodyImages images; // message thread only, like all painting
        return images;
    }
} // namespace

ScoreComponent::ScoreComponent (int trackNumber, int startQuarter, int lengthQuarters)
    : track (trackNumber)
    , startQ (startQuarter)
    , lengthQ (lengthQuarters)
{
    // The parent's clipped painting of a child scans all later siblings for
    // opaque ones: quadratic in the number of clips. paint() clips itself.
    setPaintingIsUnclipped (true);
}

void ScoreComponent::paint (juce::Graphics& g)
{
    if (!g.reduceClipRegion (getLocalBounds()))
        return;

    const int w = getWidth(), h = getHeight();
    const bool empty = notes.empty();

    if (const auto* body = bodyImages().get (w, h, g.getInternalContext().getPhysicalPixelScaleFactor(), empty))
    {
        if (body->getWidth() == w && body->getHeight() == h)
            g.drawImageAt (*body, 0, 0);
        else
            g.drawImageTransformed (
                *body, juce::AffineTransform::scale ((float) w / (float) body->getWidth(), (float) h / (float) body->getHeight()));
    }
    else
    {
        paintBody (g, w, h, empty);
    }

    if (!empty)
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
