#pragma once

#include <juce_graphics/juce_graphics.h>

#include <map>
#include <tuple>
#include <vector>

namespace brevora
{
// Draws many notes, each a filled and outlined rounded rectangle, into an
// image quickly. Every distinct look (colours, outline, height, and width up
// to the point where the corners stop changing) is drawn once by the graphics
// context into a small sprite; a note is then its sprite's left and right ends
// plus the middle column repeated, blended straight into the pixels. Notes
// land on whole pixels; the shapes are otherwise those the context draws.
class NoteSpritePainter
{
public:
    struct Style
    {
        juce::Colour fill, outline;
        float outlineThickness = 1.0f;
        float cornerSize = 3.0f;
    };

    // Blends one note with the given body into `target` (a software ARGB
    // image's pixels), clipped to it and, when given, to the target's rows
    // [rows.getStart(), rows.getEnd()). Returns the pixels it may have touched.
    juce::Rectangle<int>
    paint (juce::Image::BitmapData& target, juce::Rectangle<float> body, const Style& style, juce::Range<int> rows = {});

    void clear() { sprites.clear(); }
    size_t numSprites() const noexcept { return sprites.size(); }

    // Room around the body for the outline and its smoothing.
    static int marginFor (const Style& s) { return (int) std::ceil (s.outlineThickness / 2.0f) + 1; }
    // How far from each end the corners and the outline still shape a column.
    static int capWidthFor (const Style& s) { return (int) std::ceil (s.cornerSize + s.outlineThickness) + 1; }

private:
    // Premultiplied pixels, as the software renderer keeps them.
    struct Sprite
    {
        int width = 0, height = 0;
        std::vector<juce::uint32> pixels;
        std::vector<bool> rowUsed;
    };

    using Key = std::tuple<juce::uint32, juce::uint32, int, int, int, int>;
    const Sprite& spriteFor (const Style& style, int width, int height);

    std::map<Key, Sprite> sprites;
};
} // namespace brevora
