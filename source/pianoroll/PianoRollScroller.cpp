/*
 * Keeps the scroll and zoom of the note grid, with the bars and sliders showing them. Bars,
 * sliders and wheel all end in scrollX, scrollY, zoomX and zoomY, which geometry() packs up for
 * the clamping and the tick arithmetic. A slider only stores its zoom and calls onZoom, so the
 * scroll is not clamped there; wheelMoved does that itself through updateBars.
 */
#include "pianoroll/PianoRollScroller.h"

#include <cmath>

namespace brevora
{
PianoRollScroller::PianoRollScroller()
{
    // A JUCE scroll bar hides itself by default when everything is in view; these stay.
    for (auto* bar : { &verticalBar, &horizontalBar })
        bar->setAutoHide (false);

    verticalZoom.setSliderStyle (juce::Slider::LinearVertical);
    horizontalZoom.setSliderStyle (juce::Slider::LinearHorizontal);
    for (auto* s : { &verticalZoom, &horizontalZoom })
        s->setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // The same limits as in wheelMoved: were they to differ, a slider could not show a zoom set by
    // the wheel.
    verticalZoom.setRange (0.5, 3.0, 0.01);
    horizontalZoom.setRange (0.5, 5.0, 0.01);
    verticalZoom.setValue (zoomY, juce::dontSendNotification);
    horizontalZoom.setValue (zoomX, juce::dontSendNotification);
    verticalZoom.onValueChange = [this]
    {
        zoomY = (float) verticalZoom.getValue();
        if (onZoom)
            onZoom();
    };
    horizontalZoom.onValueChange = [this]
    {
        zoomX = (float) horizontalZoom.getValue();
        if (onZoom)
            onZoom();
    };
}

// Only the bars report to the listener; the sliders report through onZoom.
void PianoRollScroller::addTo (juce::Component& roll, juce::ScrollBar::Listener& listener)
{
    for (auto* bar : { &verticalBar, &horizontalBar })
    {
        roll.addAndMakeVisible (bar);
        bar->addListener (&listener);
    }
    roll.addAndMakeVisible (verticalZoom);
    roll.addAndMakeVisible (horizontalZoom);
}

// The bars keep plain pointers, so a listener that goes first must be taken off before it dies.
void PianoRollScroller::removeListener (juce::ScrollBar::Listener& listener)
{
    verticalBar.removeListener (&listener);
    horizontalBar.removeListener (&listener);
}

void PianoRollScroller::place (juce::Rectangle<int> gridArea)
{
    // Each bar stops 14 pixels short, leaving the corner where they would meet free.
    verticalBar.setBounds (gridArea.getRight() - 14, gridArea.getY(), 14, gridArea.getHeight() - 14);
    horizontalBar.setBounds (gridArea.getX(), gridArea.getBottom() - 14, gridArea.getWidth() - 14, 14);
    // Above the horizontal bar, which lies along the bottom: they never cross.
    verticalZoom.setBounds (gridArea.getRight() - 39, gridArea.getBottom() - 115, 14, 70);
    horizontalZoom.setBounds (gridArea.getRight() - 95, gridArea.getBottom() - 39, 70, 14);
}

PianoRollGeometry PianoRollScroller::geometry (juce::Rectangle<int> gridArea, int clipLengthQ) const
{
    PianoRollGeometry geo;
    geo.gridArea = gridArea;
    geo.clipLengthQ = clipLengthQ;
    geo.scrollX = scrollX;
    geo.scrollY = scrollY;
    geo.zoomX = zoomX;
    geo.zoomY = zoomY;
    return geo;
}

void PianoRollScroller::updateBars (juce::Rectangle<int> gridArea, int clipLengthQ)
{
    const auto geo = geometry (gridArea, clipLengthQ);
    scrollY = geo.clampScrollY (scrollY);
    // Limits before range: JUCE fits the range into the limits it holds at that moment.
    verticalBar.setRangeLimits (0.0, (double) geo.contentHeight(), juce::sendNotificationAsync);
    verticalBar.setCurrentRange ((double) scrollY, (double) gridArea.getHeight(), juce::sendNotificationAsync);
    verticalBar.setSingleStepSize ((double) geo.rowHeight());

    scrollX = geo.clampScrollX (scrollX);
    horizontalBar.setRangeLimits (0.0, (double) geo.contentWidth(), juce::sendNotificationAsync);
    horizontalBar.setCurrentRange ((double) scrollX, (double) gridArea.getWidth(), juce::sendNotificationAsync);
    horizontalBar.setSingleStepSize ((double) (gridArea.getWidth() / 16));
}

void PianoRollScroller::barMoved (juce::Rectangle<int> gridArea, int clipLengthQ, juce::ScrollBar* bar, double newRangeStart)
{
    const auto geo = geometry (gridArea, clipLengthQ);
    if (bar == &verticalBar)
        scrollY = geo.clampScrollY ((float) newRangeStart);
    else if (bar == &horizontalBar)
        scrollX = geo.clampScrollX ((float) newRangeStart);
}

void PianoRollScroller::wheelMoved (juce::Rectangle<int> gridArea, int clipLengthQ, int pointerX, juce::ModifierKeys mods, float deltaY)
{
    const float d = deltaY;
    if (mods.isCommandDown())
    {
        // The tick under the pointer stays under it.
        const float pointer = juce::jlimit ((float) gridArea.getX(), (float) gridArea.getRight(), (float) pointerX);
        // Taken before zoomX changes. With scrollX 100 and the pointer 300 pixels into the grid,
        // this is the tick at content pixel 400; if pixels per tick then grow by 1.25, it lies at
        // 500 and scrollX becomes 200.
        const float tick = (pointer - (float) gridArea.getX() + scrollX) / geometry (gridArea, clipLengthQ).pixelsPerTick();
        // A notch of the wheel (about 0.2) is one step of a quarter more or less.
        zoomX = juce::jlimit (0.5f, 5.0f, zoomX * std::pow (1.25f, d * 5.0f));
        // The slider rounds to its 0.01 steps; without a notification zoomX keeps the exact value.
        horizontalZoom.setValue (zoomX, juce::dontSendNotification);
        scrollX = tick * geometry (gridArea, clipLengthQ).pixelsPerTick() - (pointer - (float) gridArea.getX());
    }
    else if (mods.isShiftDown())
    {
        scrollX -= d * 50.0f;
    }
    else if (mods.isAltDown())
    {
        // A notch of 0.2 adds 0.02. Unlike the zoom in time, nothing holds the row under the
        // pointer.
        zoomY = juce::jlimit (0.5f, 3.0f, zoomY + d * 0.1f);
        verticalZoom.setValue (zoomY, juce::dontSendNotification);
    }
    else
    {
        scrollY -= d * 50.0f;
    }
    // The branches leave the scroll unclamped, so near the content's ends the tick can slip from
    // under the pointer.
    updateBars (gridArea, clipLengthQ);
}
} // namespace brevora
