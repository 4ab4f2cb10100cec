#include "editor/BrevoraVSTEditor.h"
#include "look/Palette.h"

namespace brevora
{
using namespace EditorGeometry;

int BrevoraVSTEditor::barStepFor (int gridWidth, int minPixels) const noexcept
{
    // The smallest power of two of bars at least minPixels wide.
    int step = 1;
    while (step < timelineBars() && (int64_t) step * gridWidth / visibleBars < minPixels)
        step *= 2;
    return step;
}

void BrevoraVSTEditor::paint (juce::Graphics& g)
{
    const auto white = Palette::text;
    const int n = (int) tracks.size();

    // The lanes that show, scrolled by trackScroll; below the last track the
    // grid and the header column are empty.
    const int lanesBottom = std::min (gridArea.getBottom(), gridArea.getY() + TrackHeight * n - trackScroll);
    const juce::Rectangle<int> headerColumn (0, GridTop, TrackHeaderWidth, gridArea.getHeight());
    {
        // The header column and the grid are filled opaquely below; not filling
        // them twice spares a large part of a full repaint.
        juce::Graphics::ScopedSaveState background (g);
        g.excludeClipRegion (headerColumn);
        g.excludeClipRegion (gridArea);
        g.fillAll (Palette::windowBackground);
    }
    g.setColour (Palette::headerBackground);
    g.fillRect (0, 0, TrackHeaderWidth, GridTop);
    g.setColour (white.withAlpha (0.7f));
    g.drawText ("Tracks", juce::Rectangle<int> (10, 10, 80, 25), juce::Justification::centredLeft, true);
    g.setColour (Palette::windowBackground);
    g.fillRect (headerColumn);
    g.setColour (Palette::trackColumn);
    g.fillRect (headerColumn.withBottom (std::max (GridTop, lanesBottom)));
    g.setColour (Palette::shadow.withAlpha (0.5f));
    g.drawVerticalLine (TrackHeaderWidth, 0.0f, (float) getHeight());

    const auto grid = gridArea;
    g.setColour (Palette::grid.darker (0.4f));
    g.fillRect (grid);
    g.setColour (Palette::grid);
    g.fillRect (grid.withBottom (std::max (grid.getY(), lanesBottom)));
    g.setColour (white.withAlpha (0.8f));
    g.drawRect (grid, 2);

    if (grid.getWidth() <= 0)
        return;

    // Calls fn (bar, x) for the timeline's bars that reach into the grid, x at
    // the bar's start. Starts near the first visible bar: a long song has
    // hundreds of bars to the left of a scrolled view.
    const int bars = timelineBars();
    const auto& songTiming = timing();
    const auto forEachVisibleBar = [&] (auto&& fn)
    {
        const auto barX = [&] (int i) { return xOfTick (songTiming.barStartTick (i)); };
        for (int i = std::max (0, songTiming.barAtTick (tickAtPixel (scrollOffset)) - 1); i < bars; ++i)
        {
            if (barX (i + 1) < grid.getX())
                continue;
            if (barX (i) > grid.getRight())
                break;
            fn (i, barX (i));
        }
    };

    // Zoomed out past 33 bars, labels and lines thin out to those that stay
    // apart, so that a long song draws no more of them than a short one.
    const int labelEvery = visibleBars <= 8 ? 1 : (visibleBars <= MinTimelineBars ? 2 : barStepFor (grid.getWidth(), 40));
    const int lineEvery = visibleBars <= MinTimelineBars ? 1 : barStepFor (grid.getWidth(), 6);
    // Beat lines stay while the closest two are 4 pixels apart.
    const auto firstMeter = songTiming.firstMeter();
    int beatGap = firstMeter.barTicks(), lastBeat = 0;
    firstMeter.forEachBeat (
        [&] (int note)
        {
            if (note > 0)
                beatGap = std::min (beatGap, (note - lastBeat) * firstMeter.beatTicks());
            lastBeat = note;
        });
    beatGap = std::min (beatGap, (firstMeter.numerator - lastBeat) * firstMeter.beatTicks());
    const bool beatLines = visibleBars <= MinTimelineBars || (int64_t) grid.getWidth() * beatGap / visibleTicks() >= 4;

    paintLoopBand (g, shown->settings.loop, false);

    // Bar ruler above the grid, counting bars from 1 as musicians do. A label
    // that would run past the grid's end is left out rather than cut.
    g.setColour (white.withAlpha (0.85f));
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

    juce::Graphics::ScopedSaveState clipped (g);
    g.reduceClipRegion (grid);

    for (int j = 0; j <= n; ++j)
    {
        const int y = grid.getY() + TrackHeight * j - trackScroll;
        if (y < grid.getY())
            continue;
        if (y > grid.getBottom())
            break;
        g.setColour (white.withAlpha (j == 0 || j == n ? 0.25f : 0.12f));
        g.drawHorizontalLine (y, (float) grid.getX(), (float) grid.getRight());
    }

    forEachVisibleBar (
        [&] (int k, int x)
        {
            if (k % lineEvery != 0)
                return;
            g.setColour (white.withAlpha (0.35f));
            g.fillRect (x, grid.getY(), 2, grid.getHeight());
            if (!beatLines)
                return;
            // A faint line where each beat after the first begins, as the meter groups them.
            g.setColour (white.withAlpha (0.1f));
            const auto meter = songTiming.meterOfBar (k);
            const auto barStart = songTiming.barStartTick (k);
            meter.forEachBeat (
                [&] (int note)
                {
                    if (note == 0)
                        return;
                    const int bx = xOfTick (barStart + (int64_t) note * meter.beatTicks());
                    if (bx >= grid.getX() && bx <= grid.getRight())
                        g.fillRect (bx, grid.getY(), 1, grid.getHeight()); // a vertical line, without the subpixel path
                });
        });

    if (selectedClip != nullptr)
    {
        g.setColour (Palette::selection.withAlpha (0.5f));
        g.drawRect (selectedClip->getBounds().translated (grid.getX(), grid.getY()).expanded (2), 3);
    }

    if (selectedClips.size() >= 2)
    {
        g.setColour (Palette::multiSelection.withAlpha (0.4f));
        for (auto* clip : selectedClips)
            if (clip != nullptr)
                g.drawRect (clip->getBounds().translated (grid.getX(), grid.getY()).expanded (2), 2);
    }

    paintDropFeedback (g);
}

void BrevoraVSTEditor::paintLoopBand (juce::Graphics& g, LoopRange range, bool beingSet) const
{
    if (!range.isSet() || gridArea.getWidth() <= 0)
        return;
    const auto& grid = gridArea;
    const auto x = [&] (int bar) { return xOfTick (timing().barStartTick (bar)); };
    const int left = std::max (grid.getX(), x (range.startBar));
    const int right = std::min (grid.getRight(), x (range.endBar));
    if (right <= left)
        return;
    const juce::Rectangle<int> band (left, grid.getY() - 20, right - left, 20);
    g.setColour (Palette::loop.withAlpha (range.on || beingSet ? 0.45f : 0.15f));
    g.fillRect (band);
    g.setColour (Palette::loop.withAlpha (range.on || beingSet ? 0.9f : 0.35f));
    g.drawRect (band, 1);
}

std::optional<int> BrevoraVSTEditor::playheadX() const
{
    if (player == nullptr || gridArea.getWidth() <= 0)
        return std::nullopt;

    // The grid's own scale: quarter q at q * width / quarters visible.
    const double q = player->getPosition();
    const double x = gridArea.getX() + q * gridArea.getWidth() / visibleQuarters() - scrollOffset;
    if (x < gridArea.getX() || x > gridArea.getRight() || !std::isfinite (x))
        return std::nullopt;
    return (int) x;
}

void BrevoraVSTEditor::paintOverChildren (juce::Graphics& g)
{
    // The playhead and the selection band lie above the clips, but not above
    // the piano roll or the folder dialog that cover them.
    if (isPianoRollOpen() || (midiFolderDialog != nullptr && midiFolderDialog->isVisible()))
        return;

    if (const auto x = playheadX())
    {
        g.setColour (Palette::playhead);
        g.fillRect (*x, gridArea.getY() - 20, 2, gridArea.getHeight() + 20);
    }

    paintGesture (g);
}
} // namespace brevora
