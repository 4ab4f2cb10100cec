/*
 * Draws the piano roll from a read-only view in two layers. The costly part, with its keys, grid,
 * notes and lane, is rendered into a cached image and rendered again only when a hash of its
 * inputs changes. What moves often, such as the playhead, the step cursor, the selection band, the
 * pending note and the value readout, is drawn over that image on each paint. Within the cached
 * part, JUCE's graphics draw the background first; notes and lane contents are then written
 * straight into the pixels, and the result is copied to an opaque image for fast blitting.
 */
#include "pianoroll/PianoRollPainter.h"
#include "look/Palette.h"

#include "engine/NoteNames.h"

#include <bit>
#include <climits>

namespace brevora
{
void PianoRollPainter::paint (juce::Graphics& g, const PianoRollView& view)
{
    // The frame is rendered at the display's own pixel density, so lines stay sharp on a scaled
    // screen, and never below one pixel per unit.
    const float scale = std::max (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto key = frameKeyFor (view, scale);
    // The validity test matters after forgetFrames(), which drops the images but leaves the old
    // key: with an unchanged view the keys would match and there would be no image to draw.
    if (key != frameKey || !frame.isValid())
    {
        renderFrame (view, scale);
        // Stored only after rendering, so the key describes the image that is now in the frame.
        frameKey = key;
    }

    g.setOpacity (1.0f);
    // The image is larger than the view by the scale, so it is drawn back down: 800 units at scale
    // 1.5 are 1200 image pixels, which land on 1200 physical ones.
    g.drawImageTransformed (frame, juce::AffineTransform::scale (1.0f / scale));
    // From here on, what is drawn is not part of the frame key, so moving it costs no new frame.
    // Order decides what covers what: the playhead lies over the step cursor, and the band over
    // both.
    paintPendingNote (g, view);
    paintReadout (g, view);
    const auto& gridArea = view.geometry.gridArea;
    if (const auto x = view.stepCursorX)
        paintStepCursor (g, view, *x);
    if (const auto x = view.playheadX)
    {
        g.setColour (Palette::playhead);
        g.fillRect ((float) *x,
                    (float) gridArea.getY() - PianoRollGeometry::BarLabelHeight,
                    2.0f,
                    (float) (gridArea.getHeight() + PianoRollGeometry::BarLabelHeight));
    }
    if (!view.band.isEmpty())
    {
        g.setColour (Palette::multiSelection.withAlpha (0.15f));
        g.fillRect (view.band);
        g.setColour (Palette::multiSelection.withAlpha (0.6f));
        g.drawRect (view.band, 1);
    }
}

void PianoRollPainter::paintStepCursor (juce::Graphics& g, const PianoRollView& view, float x)
{
    // A line through the bar labels and the grid, as wide as the playhead,
    // and a mark on the labels' band pointing down at it; kept over the grid
    // (at the clip's start it would cover the keys' edge).
    const auto& gridArea = view.geometry.gridArea;
    const int top = gridArea.getY() - PianoRollGeometry::BarLabelHeight;
    // Restores the clip region on return, so that the narrowing below does not cut off what is
    // painted next.
    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (gridArea.withTop (top));
    g.setColour (Palette::stepCursor);
    const float left = std::floor (x); // on whole pixels: crisp, not blended
    g.fillRect (left, (float) top, 2.0f, (float) (gridArea.getBottom() - top));
    constexpr float half = 4.0f, depth = 7.0f;
    juce::Path mark;
    // The triangle is centred on the two-pixel line. For x 100.6 the line covers 100 to 102, and
    // the mark spans 97 to 105 with its tip at 101.
    mark.addTriangle (left + 1.0f - half, (float) top, left + 1.0f + half, (float) top, left + 1.0f, (float) top + depth);
    g.fillPath (mark);
}

// Frees the pixel memory of both images. The next paint finds an invalid frame, and renderFrame()
// then finds a size mismatch and allocates them again.
void PianoRollPainter::forgetFrames() { frame = frameWork = juce::Image(); }

// Builds the cached picture in three stages that must keep their order: opaque background through
// a Graphics, notes and lane contents blended or written over it in the raw pixels, then a copy
// into the RGB frame.
void PianoRollPainter::renderFrame (const PianoRollView& view, float scale)
{
    // At least one pixel each way, as a view without size would otherwise ask for an image without
    // pixels.
    const int w = std::max (1, juce::roundToInt ((float) view.width * scale));
    const int h = std::max (1, juce::roundToInt ((float) view.height * scale));
    if (frameWork.getWidth() != w || frameWork.getHeight() != h)
    {
        // Software images keep their pixels in ordinary memory with a known layout, which the
        // direct pixel writing below relies on.
        frameWork = juce::Image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
        frame = juce::Image (juce::Image::RGB, w, h, true, juce::SoftwareImageType());
        notePainter.clear();
    }

    {
        // The Graphics lives in a block of its own, so it is gone before the same pixels are
        // opened directly.
        juce::Graphics g (frameWork);
        // Everything drawn through this Graphics uses view coordinates. The pixel painters further
        // down bypass the transform and so take the scale as an argument.
        g.addTransform (juce::AffineTransform::scale (scale));
        // The header, the key column and the grid cover everything with opaque fills.
        g.setColour (Palette::rollBackground);
        g.fillRect (view.keyboardArea.withY (0).withBottom (view.height));
        g.setColour (Palette::rollHeader);
        g.fillRect (0, 0, view.width, view.headerHeight);
        g.setColour (Palette::text);
        g.drawFittedText (title (view.timing, view.clipStartQ, view.geometry.clipLengthQ),
                          juce::Rectangle<int> (10, 2, view.titleWidth, PianoRollGeometry::TitleRowHeight - 4),
                          juce::Justification::centredLeft,
                          1,
                          0.8f);
        paintKeyboard (g, view);
        paintGrid (g, view);
        if (!view.velocityLane.isEmpty())
        {
            g.setColour (Palette::rollHeader);
            g.fillRect (view.velocityLane.withX (0).withWidth (view.width));
            g.setColour (Palette::text.withAlpha (0.6f));
            g.drawText (
                view.laneLabel, view.velocityLane.withX (0).withWidth (PianoRollGeometry::KeyboardWidth), juce::Justification::centred);
            g.drawHorizontalLine (view.velocityLane.getY(), 0.0f, (float) view.width);
        }
    }

    juce::Image::BitmapData work (frameWork, juce::Image::BitmapData::readWrite);
    paintNotes (work, scale, view);
    if (!view.velocityLane.isEmpty())
    {
        // Without a controller list the lane falls back to velocities, so paintControllerLane()
        // can dereference it unchecked.
        if (view.shownLane < 0 || view.controls == nullptr)
            paintVelocityLane (work, scale, view);
        else
            paintControllerLane (work, scale, view);
    }

    // Opaque pixels blit about three times faster than ones with alpha.
    juce::Image::BitmapData out (frame, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < h; ++y)
    {
        // The background fills are opaque, so the premultiplied colours equal the plain ones and
        // the alpha can simply be dropped. The destination advances by its pixel stride, as RGB
        // pixels need not be four bytes wide.
        const auto* src = reinterpret_cast<const juce::PixelARGB*> (work.getLinePointer (y));
        auto* dst = out.getLinePointer (y);
        for (int x = 0; x < w; ++x, dst += out.pixelStride)
            reinterpret_cast<juce::PixelRGB*> (dst)->set (src[x]);
    }
}

// Reduces the view to one number that paint() compares with the last one. Anything newly drawn
// into the cached frame has to be mixed in here too, or a change to it would leave the old picture
// standing.
uint64_t PianoRollPainter::frameKeyFor (const PianoRollView& view, float scale)
{
    // FNV-1a over everything the frame shows; cheap next to drawing it.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h] (uint64_t v)
    {
        // Each value is folded into the running hash before the multiplication, so the order of
        // the values counts as well as the values.
        h ^= v;
        h *= 1099511628211ull;
    };
    const auto bitsOf = [] (float f) { return (uint64_t) std::bit_cast<uint32_t> (f); };
    const auto& geo = view.geometry;
    mix (bitsOf (geo.scrollX));
    mix (bitsOf (geo.scrollY));
    mix (bitsOf (geo.zoomX));
    mix (bitsOf (geo.zoomY));
    mix (bitsOf (scale));
    // Two 32-bit values share one 64-bit word. Going through uint32_t first keeps a negative
    // number from spreading its sign over the other half.
    mix ((uint64_t) (uint32_t) view.width << 32 | (uint32_t) view.height);
    mix ((uint64_t) (uint32_t) geo.gridArea.getWidth() << 32 | (uint32_t) geo.gridArea.getHeight());
    mix ((uint64_t) geo.clipLengthQ << 1 | (view.notesMoving ? 1u : 0u));
    // The bar lines and their labels follow the clip's place and the meter.
    mix ((uint64_t) (uint32_t) view.clipStartQ);
    const auto meter = view.timing.firstMeter();
    mix ((uint64_t) (uint32_t) meter.numerator << 32 | (uint32_t) meter.denominator);
    for (const auto& n : *view.notes)
    {
        mix ((uint64_t) (uint32_t) n->pitch << 32 | (uint32_t) n->startTick);
        // Bit 0 holds the selection, bits 1 to 8 the velocity, and the length starts at bit 9. A
        // selected note of length 240 and velocity 100 gives 122880 + 200 + 1 = 123081.
        mix ((uint64_t) (uint32_t) n->lengthTicks << 9 | (uint64_t) (n->velocity & 0xff) << 1 | (view.isSelected (n.get()) ? 1u : 0u));
    }
    mix (view.notes->size());
    mix ((uint64_t) view.velocityLane.getHeight());
    mix ((uint64_t) view.gridTicks);
    mix ((uint64_t) (uint32_t) view.shownLane);
    // Points count only while a controller lane is visible, so editing them out of sight does not
    // force a new frame. Once one shows, the points of all lanes are mixed in, not just its own.
    // Adding 8192 brings values down to -8192 up to zero or more before they are packed.
    if (view.controls != nullptr && view.shownLane >= 0 && !view.velocityLane.isEmpty())
    {
        for (const auto& p : *view.controls)
            mix ((uint64_t) (uint32_t) p.event.tick << 32 | (uint64_t) (uint32_t) (p.event.value + 8192) << 8 |
                 (uint64_t) (p.event.lane() & 0x7f) << 1 | (p.selected ? 1u : 0u));
        mix (view.controls->size());
    }
    return h;
}

juce::String PianoRollPainter::title (const SongTiming& timing, int clipStartQ, int clipLengthQ)
{
    // Bars counted from 1, as the ruler and the bar labels count them.
    const int64_t start = (int64_t) clipStartQ * TicksPerQuarter;
    const int first = timing.barAtTick (start) + 1;
    // The last tick belonging to the clip is one before its end, so a clip ending on a bar line
    // does not count the next bar. In 4/4, a start at quarter 4 and a length of 8 give bars 2 to
    // 3. A length of zero is treated as one quarter here, so that it still names a bar.
    const int last = timing.barAtTick (start + (int64_t) std::max (1, clipLengthQ) * TicksPerQuarter - 1) + 1;
    const auto bars = first == last ? "Bar " + juce::String (first) : "Bars " + juce::String (first) + " to " + juce::String (last);
    return "Piano Roll - Clip: " + bars + " (" + juce::String (clipLengthQ) + (clipLengthQ == 1 ? " quarter)" : " quarters)");
}

juce::String PianoRollPainter::barLabel (const SongTiming& timing, int clipStartQ, int bar)
{
    return "Bar " + juce::String (timing.barAtTick ((int64_t) clipStartQ * TicksPerQuarter) + bar + 1);
}

void PianoRollPainter::paintKeyboard (juce::Graphics& g, const PianoRollView& view) const
{
    const auto& keyboardArea = view.keyboardArea;
    const float k = view.geometry.rowHeight();
    const auto top = (float) keyboardArea.getY(), bottom = (float) keyboardArea.getBottom();
    const auto x = (float) keyboardArea.getX();

    for (int r = 0; r < PianoRollGeometry::NumRows; ++r)
    {
        // Row 0 is the highest pitch, so pitch falls as y grows.
        const int pitch = PianoRollGeometry::HighestPitch - r;
        const float y = top + (float) r * k - view.geometry.scrollY;
        // Only keys touching the visible column are drawn; one cut by its edge still counts.
        if (y + k < top || y > bottom)
            continue;

        const juce::Rectangle<float> key (x, y, (float) PianoRollGeometry::KeyboardWidth, k);
        const bool black = PianoRollGeometry::isBlackKey (pitch);
        g.setColour (black ? Palette::blackKey : Palette::whiteKey);
        g.fillRect (key);
        g.setColour (Palette::outline);
        g.drawRect (key, 1.0f);

        // Pitches divisible by 12 are the Cs in MIDI numbering, so there is one name per octave.
        if (!black && pitch % 12 == 0)
        {
            g.setColour (Palette::blackKey);
            g.drawText (NoteNames::of (pitch),
                        juce::Rectangle<int> (keyboardArea.getX() + 5, (int) y + 2, 30, (int) k - 4),
                        juce::Justification::centredLeft,
                        true);
        }
    }
}

// Draws from the row lines through bar lines and beats to grid steps, each fainter than the bar
// lines. Ticks from the song's start and ticks from the clip's start are both in use: SongTiming
// is asked with the former, and x positions are computed from the latter.
void PianoRollPainter::paintGrid (juce::Graphics& g, const PianoRollView& view) const
{
    const auto& geo = view.geometry;
    const auto& gridArea = geo.gridArea;
    const int clipLengthQ = geo.clipLengthQ;
    const float k = geo.rowHeight(), W = geo.contentWidth();
    const auto left = (float) gridArea.getX(), right = (float) gridArea.getRight();
    const auto top = (float) gridArea.getY(), bottom = (float) gridArea.getBottom();

    g.setColour (Palette::grid);
    g.fillRect (gridArea);

    // One more line than there are rows, to close the last row at the bottom. That extra line has
    // no pitch, hence the row check before the C test.
    for (int i = 0; i <= PianoRollGeometry::NumRows; ++i)
    {
        const float y = top + k * (float) i - geo.scrollY;
        if (y < top || y > bottom)
            continue;
        const bool cRow = i < PianoRollGeometry::NumRows && (PianoRollGeometry::HighestPitch - i) % 12 == 0;
        g.setColour (Palette::text.withAlpha (cRow ? 0.3f : 0.1f));
        g.drawHorizontalLine ((int) y, left, right);
    }

    // x of a tick from the clip's start, on the same scale as whole quarters.
    const auto xOf = [&] (int64_t tick)
    { return left + ((float) tick / (float) PianoRollGeometry::TicksPerQuarter) * W / (float) clipLengthQ - geo.scrollX; };

    // The song's bar lines within the clip, each with its bar's number; only
    // those in view (a long clip zoomed in has many out of it).
    const int64_t clipStartTick = (int64_t) view.clipStartQ * PianoRollGeometry::TicksPerQuarter;
    const int64_t clipEndTick = clipStartTick + (int64_t) clipLengthQ * PianoRollGeometry::TicksPerQuarter;
    // The bar the clip begins in, which may have started before the clip. The beat loop begins
    // there, so the beats of a partly covered first bar are found too.
    const int firstBar = view.timing.barAtTick (clipStartTick);
    forEachBarLine (view.timing,
                    view.clipStartQ,
                    clipLengthQ,
                    [&] (int line, int64_t tick)
                    {
                        // The tick handed in is relative to the clip, as xOf() expects.
                        const float x = xOf (tick);
                        if (x < left || x > right)
                            return;
                        g.setColour (Palette::text.withAlpha (0.4f));
                        g.drawVerticalLine ((int) x, top, bottom);
                        g.setFont (10.0f);
                        g.setColour (Palette::text.withAlpha (0.6f));
                        g.drawText (barLabel (view.timing, view.clipStartQ, line),
                                    juce::Rectangle<float> (x + 2.0f, top - 15.0f, 60.0f, 12.0f),
                                    juce::Justification::centredLeft,
                                    true);
                    });

    // Fainter lines where each beat after a bar's first begins, as the meter
    // groups them.
    g.setColour (Palette::text.withAlpha (0.15f));
    // The bound is the clip's end in song ticks. Bars come in rising order, so the first one past
    // the right edge ends the loop, while bars wholly left of the view are merely skipped.
    for (int bar = firstBar; view.timing.barStartTick (bar) < clipEndTick; ++bar)
    {
        const auto meter = view.timing.meterOfBar (bar);
        const int64_t barStart = view.timing.barStartTick (bar);
        if (xOf (barStart - clipStartTick) > right)
            break;
        if (xOf (barStart + meter.barTicks() - clipStartTick) < left)
            continue;
        meter.forEachBeat (
            [&] (int note)
            {
                // The beat's position is counted from its bar's start in units of the meter's beat
                // note: in a bar starting at 3840 with 480 ticks to the note, note 3 lies at 5280.
                // Note 0 is left out because the bar line is already there.
                const int64_t tick = barStart + (int64_t) note * meter.beatTicks();
                if (note == 0 || tick < clipStartTick || tick > clipEndTick)
                    return;
                const float x = xOf (tick - clipStartTick);
                if (x >= left && x <= right)
                    g.drawVerticalLine ((int) x, top, bottom);
            });
    }

    // The chosen grid's lines between the quarters, where they stay apart.
    const int step = view.gridTicks;
    const float stepPixels = (float) step * geo.pixelsPerTick();
    // A grid of whole quarters adds no lines here. Finer ones must be at least 4 pixels apart: 240
    // ticks at 0.02 pixels each are 4.8 and drawn, at 0.01 they are 2.4 and left out.
    if (step > 0 && step % PianoRollGeometry::TicksPerQuarter != 0 && stepPixels >= 4.0f)
    {
        g.setColour (Palette::text.withAlpha (0.07f));
        const int clipTicks = geo.clipTicks();
        // Starts near the left edge instead of walking the whole clip. Scrolled by 100 pixels at
        // 0.1 pixels per tick, the view begins at tick 1000; with a step of 240 that is step 4,
        // tick 960, just out of view and filtered below. Step 0 is skipped, being the clip's
        // start.
        const int firstStep = std::max (1, (int) ((geo.scrollX / geo.pixelsPerTick()) / (float) step));
        // Not over a beat line: where a beat begins, as the meter groups them.
        const auto onBeat = [&] (int64_t tick)
        {
            const int bar = view.timing.barAtTick (tick);
            const auto meter = view.timing.meterOfBar (bar);
            const int64_t into = tick - view.timing.barStartTick (bar);
            // Being a multiple of the beat note is not enough: the meter may group several notes
            // into one beat, so the note must also be one that forEachBeat() names.
            if (into % meter.beatTicks() != 0)
                return false;
            bool found = false;
            meter.forEachBeat ([&] (int note) { found = found || note == (int) (into / meter.beatTicks()); });
            return found;
        };
        // Steps count from the clip's start, while onBeat() needs song ticks, so the clip's start
        // is added for that test only.
        for (int64_t t = (int64_t) firstStep * step; t < clipTicks; t += step)
        {
            if (onBeat (clipStartTick + t))
                continue;
            const float x = geo.xOfTick ((int) t);
            if (x > right)
                break;
            if (x >= left)
                g.drawVerticalLine ((int) x, top, bottom);
        }
    }
}

// Sorts the visible notes into rows and draws each as a cached sprite directly into the pixels.
// Geometry is worked out in view units and scaled only when handed to the sprite painter.
void PianoRollPainter::paintNotes (juce::Image::BitmapData& pixels, float scale, const PianoRollView& view)
{
    const auto& geo = view.geometry;
    const auto& gridArea = geo.gridArea;
    const float k = geo.rowHeight();
    const auto left = (float) gridArea.getX(), right = (float) gridArea.getRight();
    const auto top = (float) gridArea.getY(), bottom = (float) gridArea.getBottom();
    const auto outline = Palette::text.withAlpha (0.5f);
    const NoteSpritePainter::Style plain { Palette::clip.withAlpha (0.7f), outline, scale, 3.0f * scale };
    const NoteSpritePainter::Style selected { Palette::selection.withAlpha (0.8f), outline, scale, 3.0f * scale };
    const NoteSpritePainter::Style moving { Palette::movingNote.withAlpha (0.8f), outline, scale, 3.0f * scale };

    // While the velocity lane shows, softer notes are darker and louder ones
    // brighter, in eight steps so that the sprites stay few; the default
    // velocity keeps the plain colours.
    std::array<std::array<NoteSpritePainter::Style, 8>, 3> shades;
    for (size_t s = 0; s < 3; ++s)
        for (size_t b = 0; b < 8; ++b)
        {
            auto style = s == 0 ? plain : (s == 1 ? selected : moving);
            // The factor comes from the middle of each sixteen-wide velocity step. Step 0 gives
            // 0.45 + 0.55 * 0.08 = 0.494, step 6 (velocities 96 to 111) about 1.02, and step 7
            // about 1.11.
            style.fill = style.fill.withMultipliedBrightness (0.45f + 0.55f * ((float) b * 16.0f + 8.0f) / 100.0f);
            shades[s][b] = style;
        }
    const auto shaded = [&] (const NoteSpritePainter::Style& base, int velocity) -> const NoteSpritePainter::Style&
    {
        // The style is recognised by its address, so callers must pass one of the three styles
        // above by reference; a copy would be taken for the moving one.
        const size_t s = &base == &plain ? 0 : (&base == &selected ? 1 : 2);
        return shades[s][(size_t) juce::jlimit (0, 7, velocity / 16)];
    };

    // Notes of different pitches never share a pixel (each stays inside its
    // own row), so drawing them row by row, in their order within a row,
    // gives the same picture while keeping each row's pixels in the cache.
    for (auto& row : notesByRow)
        row.clear();
    for (const auto& n : *view.notes)
    {
        // A pitch outside the rows would give an index outside notesByRow.
        if (!PianoRollGeometry::hasRow (n->pitch))
            continue;
        const float y = geo.rowTop (n->pitch), x = geo.xOfTick (n->startTick), width = geo.drawnWidth (*n);
        if (y + k < top || y > bottom || x + width < left || x > right)
            continue;
        notesByRow[(size_t) (PianoRollGeometry::HighestPitch - n->pitch)].push_back (n.get());
    }

    // The grid's extent in image pixels, rounded outwards so that a fractional edge does not lose
    // a row of pixels.
    const juce::Range<int> gridRows ((int) std::floor (top * scale), (int) std::ceil (bottom * scale));
    for (const auto& row : notesByRow)
        for (const auto* n : row)
        {
            // Only selected notes take the moving colour during a move; the others stay plain.
            const auto& base = !view.isSelected (n) ? plain : (view.notesMoving ? moving : selected);
            const bool velocitiesShown = !view.velocityLane.isEmpty() && view.shownLane < 0;
            // Shading applies only while the velocities are the lane in view, not while a
            // controller is.
            const auto& style = !velocitiesShown || n->velocity == DefaultVelocity ? base : shaded (base, n->velocity);
            const juce::Rectangle<float> body (geo.xOfTick (n->startTick), geo.rowTop (n->pitch) + 2.0f, geo.drawnWidth (*n), k - 4.0f);
            // A note in the grid's last row stops at its edge, not over the lane below.
            notePainter.paint (pixels, body * scale, style, gridRows);
        }
}

void PianoRollPainter::paintVelocityLane (juce::Image::BitmapData& pixels, float scale, const PianoRollView& view)
{
    // One bar per note at its start, as tall as its velocity. Bars overlap a
    // great deal with many notes, so each pixel column keeps only its tallest
    // bar (a selected one's colour where it is that tall), then the columns
    // are written straight into the pixels once.
    const auto& geo = view.geometry;
    const auto& velocityLane = view.velocityLane;
    // The same inset of 4 that the lane geometry uses, leaving a margin above a full bar and below
    // its foot.
    const int laneTop = juce::roundToInt ((float) (velocityLane.getY() + 4) * scale);
    const int laneBottom = std::min (pixels.height, juce::roundToInt ((float) (velocityLane.getBottom() - 4) * scale));
    const int left = juce::roundToInt ((float) velocityLane.getX() * scale);
    const int right = std::min (pixels.width, juce::roundToInt ((float) velocityLane.getRight() * scale));
    // Bars are 3 view pixels wide, and at least 2 image pixels.
    const int barWidth = std::max (2, juce::roundToInt (3.0f * scale));
    if (right <= left || laneBottom <= laneTop)
        return;

    // A selected note's bar stands in front of the others in its column, so
    // that the velocity of a note that starts with others is seen and reached
    // (select it, then drag its bar).
    laneColumns.assign ((size_t) (right - left), { laneBottom, laneBottom });
    for (const auto& n : *view.notes)
    {
        const int x0 = (int) std::floor (geo.xOfTick (n->startTick) * scale);
        // A bar that starts left of the lane but reaches into it is kept; the column loop cuts it
        // at both edges.
        if (x0 + barWidth <= left || x0 >= right)
            continue;
        // Height is the velocity's share of 127. With the lane from 100 to 182, velocity 64 gives
        // 41 pixels and a top of 141. Velocity 0 puts the top on laneBottom, so no pixel is drawn.
        const int top = laneBottom - (int) std::lround ((double) (laneBottom - laneTop) * juce::jlimit (0, 127, n->velocity) / 127.0);
        const bool selectedBar = view.isSelected (n.get());
        for (int x = std::max (left, x0); x < std::min (right, x0 + barWidth); ++x)
        {
            auto& column = laneColumns[(size_t) (x - left)];
            // Selected and plain tops are kept apart, so a tall plain bar can still show above a
            // shorter selected one. The smaller y is the taller bar.
            auto& columnTop = selectedBar ? column.selectedTop : column.top;
            columnTop = std::min (columnTop, top);
        }
    }

    const auto plainColour = Palette::clip.getPixelARGB(), selectedColour = Palette::selection.getPixelARGB();
    for (int y = std::max (0, laneTop); y < laneBottom; ++y)
    {
        auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
        for (int x = left; x < right; ++x)
        {
            const auto& column = laneColumns[(size_t) (x - left)];
            // The selected top is tested first, which puts the selected colour in front. Pixels
            // above both tops keep the background.
            if (y >= column.selectedTop)
                line[x] = selectedColour;
            else if (y >= column.top)
                line[x] = plainColour;
        }
    }
}

void PianoRollPainter::paintControllerLane (juce::Image::BitmapData& pixels, float scale, const PianoRollView& view)
{
    // Each pixel column keeps the value held at its end and the extent of
    // the step line's rise or fall in it; the columns are then written
    // straight into the pixels once, and the dots over them: the cost grows
    // with the points and the lane's pixels, not with their product.
    const auto& geo = view.geometry;
    const auto& lane = view.laneGeometry;
    const auto& area = view.velocityLane;
    const int left = std::max (0, juce::roundToInt ((float) area.getX() * scale));
    const int right = std::min (pixels.width, juce::roundToInt ((float) area.getRight() * scale));
    const int laneTop = std::max (0, juce::roundToInt ((float) area.getY() * scale));
    const int laneBottom = std::min (pixels.height, juce::roundToInt ((float) area.getBottom() * scale));
    if (right <= left || laneBottom <= laneTop)
        return;
    const int cols = right - left;
    constexpr int NoValue = INT_MIN;
    // Clamped to the last row inside the lane, so a value at the very bottom still gets a visible
    // line.
    const auto yOf = [&] (int value) { return juce::jlimit (laneTop, laneBottom - 1, juce::roundToInt (lane.yOfValue (value) * scale)); };
    const int base = juce::jlimit (laneTop, laneBottom - 1, juce::roundToInt (lane.baseY() * scale));

    // The extent starts inside out, so that a column without a point matches no y and draws only
    // its held value.
    controlColumns.assign ((size_t) cols, { NoValue, INT_MAX, INT_MIN });
    controlDots.clear();
    int held = NoValue, last = -1; // the last column given a value
    // Gives the held value to the columns after the last one filled and before `end`: with the
    // last at 10 and `end` at 15, columns 11 to 14. Until a first point is met there is no value,
    // and those columns stay empty.
    const auto holdUpTo = [&] (int end)
    {
        if (held != NoValue)
            for (int c = last + 1; c < end; ++c)
                controlColumns[(size_t) c].held = held;
        last = std::max (last, end - 1);
    };
    const float pixelsPerTick = geo.pixelsPerTick() * scale;
    const float origin = geo.xOfTick (0) * scale;
    for (const auto& point : *view.controls)
    {
        const auto& e = point.event;
        if (e.lane() != view.shownLane)
            continue;
        const int x = (int) std::floor (origin + (float) e.tick * pixelsPerTick);
        const int y = yOf (e.value);
        if (x < left)
        {
            // Points come in tick order, so the last one left of the view decides what is held at
            // its left edge.
            held = y; // held into view from before it
            continue;
        }
        // The tick order also allows stopping here, as the points after this one lie further
        // right.
        if (x >= right)
            break;
        const int c = x - left;
        // The gap is filled before `held` changes, so it gets the old value and not the new
        // point's.
        holdUpTo (c);
        auto& column = controlColumns[(size_t) c];
        // The step's vertical stroke runs from the old value to the new one: held at y 50 and a
        // point at y 20 give 20 to 50. Several points in one column widen the same stroke, and the
        // last one's value is what goes on to the right.
        if (held != NoValue)
        {
            column.lo = std::min (column.lo, held);
            column.hi = std::max (column.hi, held);
        }
        column.lo = std::min (column.lo, y);
        column.hi = std::max (column.hi, y);
        column.held = held = y;
        last = c;
        controlDots.push_back ({ x, y, point.selected });
    }
    // The last value holds to the lane's right edge, since no later point in view ends it.
    holdUpTo (cols);

    const auto background = Palette::rollHeader;
    const auto fill = background.interpolatedWith (Palette::clip, 0.35f).getPixelARGB();
    const auto line = Palette::clip.getPixelARGB();
    const auto centre = background.interpolatedWith (Palette::text, 0.3f).getPixelARGB();
    const bool bipolar = ControllerLaneGeometry::isBipolar (view.shownLane);
    for (int y = laneTop; y < laneBottom; ++y)
    {
        auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y)) + left;
        // The centre line goes in first, so that the value line and the fill cover it wherever
        // they meet.
        if (bipolar && y == base)
            for (int c = 0; c < cols; ++c)
                row[c] = centre;
        for (int c = 0; c < cols; ++c)
        {
            const auto& column = controlColumns[(size_t) c];
            if (column.held == NoValue)
                continue;
            // The line wins over the fill. The fill reaches from the held value to the base from
            // either side, so values below the centre of a bipolar lane fill upwards to it.
            if (y == column.held || (y >= column.lo && y <= column.hi))
                row[c] = line;
            else if ((y > column.held && y <= base) || (y < column.held && y >= base))
                row[c] = fill;
        }
    }

    // At scale 1 this is 2, which makes a dot 5 pixels square: the centre and 2 on each side.
    const int half = std::max (1, juce::roundToInt (2.0f * scale));
    const auto plainDot = Palette::text.getPixelARGB(), selectedDot = Palette::selection.getPixelARGB();
    // Selected dots are drawn in a second pass, so that plain ones close by do not cover them.
    for (const bool selectedPass : { false, true })
        for (const auto& dot : controlDots)
        {
            if (dot.selected != selectedPass)
                continue;
            // Dots at the lane's edges are cut to it, which also keeps the writes inside the
            // image.
            for (int y = std::max (laneTop, dot.y - half); y <= std::min (laneBottom - 1, dot.y + half); ++y)
            {
                auto* row = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
                for (int x = std::max (left, dot.x - half); x <= std::min (right - 1, dot.x + half); ++x)
                    row[x] = selectedPass ? selectedDot : plainDot;
            }
        }
}

void PianoRollPainter::paintReadout (juce::Graphics& g, const PianoRollView& view)
{
    if (!view.showsReadout || view.velocityLane.isEmpty())
        return;
    // On a bipolar lane a positive value gets a plus sign to tell it from a negative one. Zero has
    // no sign.
    const auto text = ControllerLaneGeometry::isBipolar (view.shownLane) && view.readoutValue > 0 ? "+" + juce::String (view.readoutValue)
                                                                                                  : juce::String (view.readoutValue);
    // Beside the pointer, kept inside the lane.
    auto box = juce::Rectangle<int> (view.readoutAt.x + 10, view.readoutAt.y - 18, 48, 16);
    // Moves the box instead of shrinking it: with the pointer 5 pixels below the lane's top, the
    // box would start 13 above the lane and is shifted down to its edge.
    box = box.constrainedWithin (view.velocityLane);
    g.setColour (Palette::rollHeader.withAlpha (0.85f));
    g.fillRect (box);
    g.setColour (Palette::text);
    g.setFont (12.0f);
    g.drawText (text, box, juce::Justification::centred, false);
}

void PianoRollPainter::paintPendingNote (juce::Graphics& g, const PianoRollView& view)
{
    const auto* pending = view.pendingNote;
    // The pitch is checked as well as the pointer, since a pitch without a row has no place on the
    // grid.
    if (pending == nullptr || !PianoRollGeometry::hasRow (pending->pitch))
        return;
    const auto body = view.geometry.drawnBody (*pending);
    g.setColour (Palette::pendingNote.withAlpha (0.6f));
    g.fillRoundedRectangle (body, 3.0f);
    g.setColour (Palette::text.withAlpha (0.7f));
    g.drawRoundedRectangle (body, 3.0f, 1.5f);
}
} // namespace brevora
