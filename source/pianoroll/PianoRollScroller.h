#pragma once

#include "pianoroll/PianoRollGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace brevora
{
// The piano roll's scroll bars and zoom sliders over the note grid, and the
// scroll and zoom they set. Not a component: the piano roll adds them to
// itself, places them and listens to the bars.
class PianoRollScroller
{
public:
    PianoRollScroller();

    void addTo (juce::Component& roll, juce::ScrollBar::Listener& listener);
    void removeListener (juce::ScrollBar::Listener& listener);
    // Along the grid's right and bottom edges.
    void place (juce::Rectangle<int> gridArea);

    // The grid of the clip with the current scroll and zoom.
    PianoRollGeometry geometry (juce::Rectangle<int> gridArea, int clipLengthQ) const;
    // The scroll kept within the content, and the bars showing it.
    void updateBars (juce::Rectangle<int> gridArea, int clipLengthQ);
    // A bar moved: the scroll follows it, within the content.
    void barMoved (juce::Rectangle<int> gridArea, int clipLengthQ, juce::ScrollBar* bar, double newRangeStart);
    // The wheel scrolls up and down, with Shift sideways; with Ctrl it zooms
    // in time around the pointer, with Alt in pitch.
    void wheelMoved (juce::Rectangle<int> gridArea, int clipLengthQ, int pointerX, juce::ModifierKeys mods, float deltaY);

    // A zoom slider moved.
    std::function<void()> onZoom;

    float scrollX = 0.0f, scrollY = 0.0f;
    float zoomX = 1.0f, zoomY = 1.0f;
    juce::ScrollBar verticalBar { true };
    juce::ScrollBar horizontalBar { false };
    juce::Slider verticalZoom;
    juce::Slider horizontalZoom;

private:
    JUCE_DECLARE_NON_COPYABLE (PianoRollScroller)
};
} // namespace brevora
