/*
 * Draws the body of a clip and keeps rendered copies for reuse. Both the cached images and the
 * direct route go through paintBody, so a clip looks the same whether get returns an image or
 * null.
 */
#include "arrangement/ClipBodyImages.h"
#include "look/Palette.h"

#include <algorithm>
#include <cmath>

namespace brevora
{
void ClipBodyImages::paintBody (juce::Graphics& g, int w, int h, bool empty)
{
    // An empty clip is drawn as what it is: a fainter body with nothing in
    // it, never marks that could be taken for notes.
    const auto deepSkyBlue = Palette::clip;
    const auto b = juce::Rectangle<int> (w, h).toFloat();
    g.setColour (deepSkyBlue.withAlpha (empty ? 0.15f : 0.35f));
    g.fillRoundedRectangle (b, 3.0f);
    g.setColour (deepSkyBlue.withAlpha (empty ? 0.6f : 1.0f));
    g.drawRoundedRectangle (b, 3.0f, 1.5f);
}

const juce::Image* ClipBodyImages::get (int w, int h, float scale, bool empty)
{
    // Written as a negated range so that a NaN scale is turned away as well; 1.5 fails the
    // whole-number test.
    if (!(scale >= 1.0f && scale <= 4.0f) || !juce::exactlyEqual (scale, std::round (scale)))
        return nullptr;

    // At scale 2 a 300 x 60 body needs 600 x 120 = 72000 pixels, over the limit of 65536, so the
    // caller paints it directly.
    const int iw = juce::roundToInt ((float) w * scale), ih = juce::roundToInt ((float) h * scale);
    if (iw <= 0 || ih <= 0 || (int64_t) iw * ih > maxPixels)
        return nullptr;

    for (auto& entry : entries)
        if (entry.w == w && entry.h == h && juce::exactlyEqual (entry.scale, scale) && entry.empty == empty)
        {
            entry.lastUse = ++uses;
            return &entry.image;
        }

    // With 64 entries held, the one used longest ago makes way for the new one.
    if (entries.size() >= maxEntries)
        entries.erase (std::min_element (entries.begin(), entries.end(), [] (auto& a, auto& b) { return a.lastUse < b.lastUse; }));

    juce::Image image (juce::Image::ARGB, iw, ih, true);
    {
        juce::Graphics ig (image);
        ig.addTransform (juce::AffineTransform::scale ((float) iw / (float) w, (float) ih / (float) h));
        paintBody (ig, w, h, empty);
    }
    entries.push_back ({ w, h, scale, empty, ++uses, image });
    // The pointer leads into the vector, so use it before the next call, which may erase or move
    // entries.
    return &entries.back().image;
}
} // namespace brevora
