/*
 * Paints what surrounds the clips from the view's geometry and state, and keeps nothing between
 * calls but the view's reference. paintGrid runs before the clips are drawn and layers its parts
 * back to front: lanes, loop band, ruler, then lines, selection and drop mark clipped to the grid.
 * The ruler and the bar lines share one walk over the visible bars, and barStepFor decides how
 * many of them to skip when they crowd. paintPlayhead runs after the clips, so that the line
 * crosses them.
 */
#include "arrangement/ArrangementPainter.h"
#include "arrangement/ArrangementView.h"
#include "look/Palette.h"

namespace brevora
{
using namespace ArrangementGeometry;

int ArrangementPainter::barStepFor (int gridWidth, int minPixels) const noexcept
{
    // The smallest power of two of bars at least minPixels wide.
    int step = 1;
    // With 800 pixels for 128 bars and 40 pixels wanted, steps 1, 2, 4 and 8 give 6, 12, 25 and 50
    // pixels, so the result is 8. The timeline's length bounds the loop even where no step is wide
    // enough, as on a grid of width 0. The 64-bit product cannot overflow for a large step.
    while (step < view.timelineBars() && (int64_t) step * gridWidth / view.state().visibleBars < minPixels)
        step *= 2;
    return step;
}

template <typename Fn>
void ArrangementPainter::forEachVisibleBar (Fn&& fn) const
{
    const auto grid = view.gridArea();
    const int bars = view.timelineBars();
    const auto& timing = view.timing();
    const auto barX = [&] (int i) { return view.xOfTick (timing.barStartTick (i)); };
    // The scroll offset is the timeline pixel at the grid's left edge. Starting one bar before the
    // bar found there allows for pixels and ticks being rounded; a bar too many is passed over
    // below.
    for (int i = std::max (0, timing.barAtTick (view.tickAtPixel (view.state().scrollOffset)) - 1); i < bars; ++i)
    {
        if (barX (i + 1) < grid.getX())
            continue;
        // Bars run left to right, so the first that starts past the right edge ends the walk.
        if (barX (i) > grid.getRight())
            break;
        // For a bar that is partly scrolled out, x lies left of the grid.
        fn (i, barX (i));
    }
}

void ArrangementPainter::paintGrid (juce::Graphics& g) const
{
    const auto white = Palette::text;
    const auto grid = view.gridArea();
    const int n = view.numTracks();
    const int visibleBars = view.state().visibleBars;

    // The lanes that show, scrolled; below the last track the grid is empty.
    const int lanesBottom = std::min (grid.getBottom(), grid.getY() + TrackHeight * n - view.state().trackScroll);
    g.setColour (Palette::grid.darker (0.4f));
    g.fillRect (grid);
    g.setColour (Palette::grid);
    // With all lanes scrolled out of reach the bottom is held at the grid's top, which leaves an
    // empty rectangle instead of one with negative height.
    g.fillRect (grid.withBottom (std::max (grid.getY(), lanesBottom)));
    g.setColour (white.withAlpha (0.8f));
    g.drawRect (grid, 2);

    if (grid.getWidth() <= 0)
        return;

    // Zoomed out past 33 bars, labels and lines thin out to those that stay
    // apart, so that a long song draws no more of them than a short one.
    const int labelEvery = visibleBars <= 8 ? 1 : (visibleBars <= MinTimelineBars ? 2 : barStepFor (grid.getWidth(), 40));
    // A line needs less room than a number, hence 6 pixels against 40. At 256 bars over 800 pixels
    // every second bar gets a line, as 2 * 800 / 256 is 6.
    const int lineEvery = visibleBars <= MinTimelineBars ? 1 : barStepFor (grid.getWidth(), 6);

    // The band and the ruler lie above the grid's top edge, so they are drawn before the clip
    // region below would cut them off. The band comes first, to leave the bar numbers readable on
    // top of it.
    paintLoopBand (g, view.getLoop(), false);
    paintRuler (g, labelEvery);

    // Keeps the parts drawn from here on inside the grid, such as the line of a bar that begins
    // left of it. The former clip region returns at the end of the scope.
    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (grid);
    paintLines (g, lineEvery, beatLinesShow());
    paintSelection (g);
    paintDropMark (g);
}

bool ArrangementPainter::beatLinesShow() const
{
    // Beat lines stay while the closest two are 4 pixels apart.
    const auto firstMeter = view.timing().firstMeter();
    // Begins with the whole bar as the gap, which stays when the meter has a single beat.
    int beatGap = firstMeter.barTicks(), lastBeat = 0;
    firstMeter.forEachBeat (
        [&] (int note)
        {
            if (note > 0)
                beatGap = std::min (beatGap, (note - lastBeat) * firstMeter.beatTicks());
            lastBeat = note;
        });
    // The last beat runs to the bar's end and counts as well. Seven notes grouped 3+2+2 begin
    // beats at notes 0, 3 and 5; the gaps are 3, 2 and 2 notes, so 2 decides.
    beatGap = std::min (beatGap, (firstMeter.numerator - lastBeat) * firstMeter.beatTicks());
    // The first meter stands for the whole song here. A gap of 960 ticks on a 960 pixel grid
    // showing 245,760 ticks is 3.75 pixels, cut to 3, so beat lines are left out.
    return view.state().visibleBars <= MinTimelineBars || (int64_t) view.gridArea().getWidth() * beatGap / view.visibleTicks() >= 4;
}

void ArrangementPainter::paintRuler (juce::Graphics& g, int labelEvery) const
{
    // Bar numbers counted from 1 as musicians do. A label that would run
    // past the grid's end is left out rather than cut.
    const auto grid = view.gridArea();
    g.setColour (Palette::text.withAlpha (0.85f));
    // Widths are measured in the font that drawText will use, so a label fits the rectangle made
    // for it.
    const auto rulerFont = g.getCurrentFont();
    forEachVisibleBar (
        [&] (int i, int x)
        {
            if (i % labelEvery != 0)
                return;
            const auto label = juce::String (i + 1);
            const int width = juce::GlyphArrangement::getStringWidthInt (rulerFont, label) + 2;
            if (x + 4 + width > grid.getRight())
                return;
            g.drawText (label, juce::Rectangle<int> (x + 4, grid.getY() - 18, width, 16), juce::Justification::left, false);
        });
}

void ArrangementPainter::paintLines (juce::Graphics& g, int lineEvery, bool beatLines) const
{
    const auto white = Palette::text;
    const auto grid = view.gridArea();
    const int n = view.numTracks();
    // One line more than there are tracks: the last closes the bottom lane. Both outer lines are
    // drawn brighter.
    for (int j = 0; j <= n; ++j)
    {
        const int y = grid.getY() + TrackHeight * j - view.state().trackScroll;
        if (y < grid.getY())
            continue;
        if (y > grid.getBottom())
            break;
        g.setColour (white.withAlpha (j == 0 || j == n ? 0.25f : 0.12f));
        g.drawHorizontalLine (y, (float) grid.getX(), (float) grid.getRight());
    }

    const auto& timing = view.timing();
    forEachVisibleBar (
        [&] (int k, int x)
        {
            // A bar without its own line gets no beat lines either.
            if (k % lineEvery != 0)
                return;
            g.setColour (white.withAlpha (0.35f));
            g.fillRect (x, grid.getY(), 2, grid.getHeight());
            if (!beatLines)
                return;
            // A faint line where each beat after the first begins, as the meter groups them.
            g.setColour (white.withAlpha (0.1f));
            const auto meter = timing.meterOfBar (k);
            const auto barStart = timing.barStartTick (k);
            meter.forEachBeat (
                [&] (int note)
                {
                    if (note == 0)
                        return;
                    // Placed from the song tick instead of by adding up pixel gaps, so rounding
                    // does not build up across the bar.
                    const int bx = view.xOfTick (barStart + (int64_t) note * meter.beatTicks());
                    if (bx >= grid.getX() && bx <= grid.getRight())
                        g.fillRect (bx, grid.getY(), 1, grid.getHeight()); // a vertical line, without the subpixel path
                });
        });
}

void ArrangementPainter::paintSelection (juce::Graphics& g) const
{
    const auto grid = view.gridArea();
    const auto& state = view.state();
    if (state.selectedClip != nullptr)
    {
        g.setColour (Palette::selection.withAlpha (0.5f));
        // Clip bounds count from the grid's corner, so they are moved to the view's coordinates.
        // Growing them by 2 pixels keeps the outline visible around the clip, which is painted
        // over it afterwards.
        g.drawRect (state.selectedClip->getBounds().translated (grid.getX(), grid.getY()).expanded (2), 3);
    }

    if (state.selectedClips.size() >= 2)
    {
        g.setColour (Palette::multiSelection.withAlpha (0.4f));
        for (auto* clip : state.selectedClips)
            if (clip != nullptr)
                g.drawRect (clip->getBounds().translated (grid.getX(), grid.getY()).expanded (2), 2);
    }
}

void ArrangementPainter::paintDropMark (juce::Graphics& g) const
{
    const auto& mark = view.getDropMark();
    if (!mark)
        return;
    const auto lightBlue = Palette::dropHighlight;
    g.setColour (lightBlue.withAlpha (0.3f));
    g.fillRect (mark->area);
    g.setColour (lightBlue);
    g.drawRect (mark->area, 2);
    g.setColour (Palette::text);
    g.drawText (mark->label, mark->area.withHeight (20), juce::Justification::centred, true);
}

void ArrangementPainter::paintLoopBand (juce::Graphics& g, LoopRange range, bool beingSet) const
{
    const auto grid = view.gridArea();
    if (!range.isSet() || grid.getWidth() <= 0)
        return;
    const auto x = [&] (int bar) { return view.xOfTick (view.timing().barStartTick (bar)); };
    const int left = std::max (grid.getX(), x (range.startBar));
    // The end bar is exclusive: its start is the band's right edge, so a range from 4 to 8 covers
    // bars 4 to 7, counted from 0. A range scrolled out of sight leaves right at or before left
    // and draws nothing.
    const int right = std::min (grid.getRight(), x (range.endBar));
    if (right <= left)
        return;
    const juce::Rectangle<int> band (left, grid.getY() - RulerHeight, right - left, RulerHeight);
    g.setColour (Palette::loop.withAlpha (range.on || beingSet ? 0.45f : 0.15f));
    g.fillRect (band);
    g.setColour (Palette::loop.withAlpha (range.on || beingSet ? 0.9f : 0.35f));
    g.drawRect (band, 1);
}

void ArrangementPainter::paintPlayhead (juce::Graphics& g) const
{
    if (const auto x = view.playheadX())
    {
        const auto grid = view.gridArea();
        g.setColour (Palette::playhead);
        g.fillRect (*x, grid.getY() - RulerHeight, 2, grid.getHeight() + RulerHeight);
    }
}
} // namespace brevora
