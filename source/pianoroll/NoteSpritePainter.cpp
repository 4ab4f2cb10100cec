/*
 * Paints piano roll notes by blending cached sprites straight into ARGB pixels. paint rounds the
 * note to whole pixels, limits the sprite's width and asks spriteFor for it, which draws it with
 * the graphics context on first use and keeps it in the map. The rows are then blended by
 * blendRow, with the sprite's middle column repeated for longer notes. Sprites stay until clear is
 * called, so the map grows with each new combination of style, height and short width.
 */
#include "pianoroll/NoteSpritePainter.h"

namespace brevora
{
namespace
{
    // The premultiplied "over" of one pixel, two channels at a time.
    inline void blendOver (juce::uint32& d, juce::uint32 s) noexcept
    {
        // Counting from 256 makes both ends exact with a plain shift: alpha 0 gives 256 and leaves
        // the pixel as it was, alpha 255 gives 1 and the old pixel falls to 0. As the source is
        // premultiplied, the final sum cannot carry from one channel into the next.
        const juce::uint32 inv = 256u - (s >> 24);
        const juce::uint32 rb = (((d & 0x00ff00ffu) * inv) >> 8) & 0x00ff00ffu;
        // Alpha and green are shifted down before the multiplication, so their products already
        // end up in the right bytes and need no shift back.
        const juce::uint32 ag = (((d >> 8) & 0x00ff00ffu) * inv) & 0xff00ff00u;
        d = s + (rb | ag);
    }

    // Blends `count` sprite pixels from `src` (or one pixel repeated) into a row.
    template <bool repeat>
    inline void blendRow (juce::uint32* row, int rowWidth, int dstX, const juce::uint32* src, int count) noexcept
    {
        // Indexes count from the sprite's first pixel, so clipping at the left skips source pixels
        // as well. With dstX = -3, 10 pixels and a row of 5, indexes 3 to 7 land on columns 0 to
        // 4.
        const int from = std::max (0, -dstX), to = std::min (count, rowWidth - dstX);
        if (from >= to)
            return;
        if constexpr (repeat)
        {
            const auto s = *src;
            if ((s >> 24) == 0)
                return;
            // For an opaque pixel the blend would give the source itself, so a fill has the same
            // result.
            if ((s >> 24) == 255)
                std::fill (row + dstX + from, row + dstX + to, s);
            else
                for (int i = from; i < to; ++i)
                    blendOver (row[dstX + i], s);
        }
        else
        {
            // Transparent sprite pixels blend to no change; no test keeps the loop vectorisable.
            for (int i = from; i < to; ++i)
                blendOver (row[dstX + i], src[i]);
        }
    }
} // namespace

const NoteSpritePainter::Sprite& NoteSpritePainter::spriteFor (const Style& style, int width, int height)
{
    // Thickness and corner size are compared in hundredths, so styles closer than that may share a
    // sprite.
    const Key key { style.fill.getARGB(),
                    style.outline.getARGB(),
                    juce::roundToInt (style.outlineThickness * 100.0f),
                    juce::roundToInt (style.cornerSize * 100.0f),
                    width,
                    height };
    if (const auto it = sprites.find (key); it != sprites.end())
        return it->second;

    const int margin = marginFor (style);
    // The image starts out cleared, so the pixels around the shape stay transparent. The context
    // lives in its own scope and is gone before the pixels are read.
    juce::Image image (juce::Image::ARGB, width + 2 * margin, height + 2 * margin, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        const juce::Rectangle<float> body ((float) margin, (float) margin, (float) width, (float) height);
        g.setColour (style.fill);
        g.fillRoundedRectangle (body, style.cornerSize);
        g.setColour (style.outline);
        g.drawRoundedRectangle (body, style.cornerSize, style.outlineThickness);
    }

    Sprite sprite;
    sprite.width = image.getWidth();
    sprite.height = image.getHeight();
    sprite.pixels.resize ((size_t) (sprite.width * sprite.height));
    sprite.rowUsed.resize ((size_t) sprite.height);
    const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < sprite.height; ++y)
        for (int x = 0; x < sprite.width; ++x)
        {
            const auto p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y))->getNativeARGB();
            sprite.pixels[(size_t) (y * sprite.width + x)] = p;
            if ((p >> 24) != 0)
                sprite.rowUsed[(size_t) y] = true;
        }
    // Map entries do not move when others are added, so the returned reference holds until clear.
    return sprites.emplace (key, std::move (sprite)).first->second;
}

juce::Rectangle<int>
NoteSpritePainter::paint (juce::Image::BitmapData& target, juce::Rectangle<float> body, const Style& style, juce::Range<int> rows)
{
    // An empty range means the whole target, not nothing, so a caller with no rows to paint must
    // not call this.
    if (rows.isEmpty())
        rows = { 0, target.height };
    rows = rows.getIntersectionWith ({ 0, target.height });
    jassert (target.pixelFormat == juce::Image::ARGB && target.pixelStride == 4);
    const int x = juce::roundToInt (body.getX()), y = juce::roundToInt (body.getY());
    const int w = std::max (1, juce::roundToInt (body.getWidth())), h = std::max (1, juce::roundToInt (body.getHeight()));
    const int margin = marginFor (style), capWidth = capWidthFor (style);
    const juce::Rectangle<int> touched (x - margin, y - margin, w + 2 * margin, h + 2 * margin);
    if (!touched.intersects (juce::Rectangle<int> (0, 0, target.width, target.height)))
        return {};

    // With corner size 3 and outline 1 the cap is 5 and the margin 2, so a body 11 wide has a
    // sprite of 15 columns. For a note 100 wide, columns 0 to 6 make the left end, column 7 is
    // repeated 90 times and columns 8 to 14 make the right end: 104 pixels, the same as `touched`.
    const int wide = 2 * capWidth + 1; // from this width on the middle column is pure edge and fill
    const auto& sprite = spriteFor (style, std::min (w, wide), h);
    const int left = x - margin, top = y - margin;
    const int endWidth = margin + capWidth;

    // Starting at the first wanted row also keeps r from going negative when the note begins above
    // the target.
    for (int r = std::max (0, rows.getStart() - top); r < sprite.height && top + r < rows.getEnd(); ++r)
    {
        if (!sprite.rowUsed[(size_t) r])
            continue;
        auto* row = reinterpret_cast<juce::uint32*> (target.getLinePointer (top + r));
        const auto* src = sprite.pixels.data() + r * sprite.width;
        if (w <= wide)
        {
            blendRow<false> (row, target.width, left, src, sprite.width);
        }
        else
        {
            // Left end, the middle column as often as the note needs, right end.
            blendRow<false> (row, target.width, left, src, endWidth);
            blendRow<true> (row, target.width, left + endWidth, src + endWidth, w - 2 * capWidth);
            blendRow<false> (row, target.width, x + w - capWidth, src + endWidth + 1, endWidth);
        }
    }
    // This rectangle is not clipped, so it may reach beyond the target or the given rows.
    return touched;
}
} // namespace brevora
