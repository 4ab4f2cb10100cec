/*
 * Draws a one-line notice that hides itself. A call to show stores the text, sizes the bar to it
 * inside the area last given to placeIn, makes it visible and starts the timer; the first timer
 * tick hides it again. An area must have been given through placeIn before a notice can take its
 * right place.
 */
#include "editor/NoticeBar.h"

#include "look/Palette.h"

namespace brevora
{
namespace
{
    juce::Font noticeFont() { return juce::Font (juce::FontOptions (14.0f)); }
} // namespace

NoticeBar::NoticeBar()
{
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void NoticeBar::show (const juce::String& title, const juce::String& text)
{
    shown = title.isEmpty() ? text : title + ": " + text;
    shown = shown.replaceCharacters ("\n", " ");
    placeIn (lastArea);
    setVisible (true);
    toFront (false);
    repaint();
    // Starting a running timer sets it back, so a notice that replaces another gets its full time.
    startTimer (ShowMs);
}

void NoticeBar::placeIn (juce::Rectangle<int> area)
{
    lastArea = area;
    // The 24 is the 12 pixels paint leaves free on either side of the text. In an area 400 wide,
    // text of 100 gives 124, and text of 500 is held to 384.
    const int width = std::min (area.getWidth() - 16, juce::GlyphArrangement::getStringWidthInt (noticeFont(), shown) + 24);
    setBounds (area.getX() + 8, area.getBottom() - 34, std::max (0, width), 26);
}

void NoticeBar::paint (juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat();
    g.setColour (Palette::headerBackground.withAlpha (0.92f));
    g.fillRoundedRectangle (r, 5.0f);
    g.setColour (Palette::dropHighlight);
    g.drawRoundedRectangle (r.reduced (0.5f), 5.0f, 1.0f);
    g.setColour (Palette::text);
    g.setFont (noticeFont());
    g.drawFittedText (shown, getLocalBounds().reduced (12, 0), juce::Justification::centredLeft, 1, 0.85f);
}

void NoticeBar::timerCallback()
{
    // JUCE timers repeat until stopped; one tick is all a notice needs.
    stopTimer();
    setVisible (false);
}
} // namespace brevora
