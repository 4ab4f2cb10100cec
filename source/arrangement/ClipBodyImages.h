#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace brevora
{
// A clip's fill, outline and placeholder depend only on its size and on
// whether it has notes, and a crowded arrangement has few sizes: each is
// rendered once and then drawn as an image, which costs far less than filling
// and stroking a rounded rectangle for every clip. Shared by the clip
// components (message thread only) and freed with the last of them.
class ClipBodyImages
{
public:
    // Draws the body directly into a w x h area at the context's origin.
    static void paintBody (juce::Graphics& g, int w, int h, bool empty);

    // The body rendered at `scale`, or null when it is too large to be worth
    // keeping or the scale is fractional (a prepared image would be resampled,
    // blurring the outline).
    const juce::Image* get (int w, int h, float scale, bool empty);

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
} // namespace brevora
