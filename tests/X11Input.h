#pragma once

// The screen of the X server the tests' windows open on, as a user and a
// window manager have it: real pointer motion and button presses through the
// XTEST extension, the windows under a window with their places, and a
// window's resize. Kept apart from JUCE: Xlib's macros (None, Bool,
// KeyPress...) would clash with JUCE's names.

#include <string>
#include <vector>

struct _XDisplay; // Xlib's Display

namespace brevora::test::x11
{
struct WindowArea
{
    unsigned long id = 0, parent = 0;
    int x = 0, y = 0; // on the screen
    int width = 0, height = 0;
    bool viewable = false;
    int depth = 0; // levels under the window asked about
};

class Screen
{
public:
    Screen();  // on the display named in DISPLAY
    ~Screen(); // lets go of a button still held, which would hold the pointer for every later test
    Screen (const Screen&) = delete;
    Screen& operator= (const Screen&) = delete;

    // Empty when the display is open and has XTEST; otherwise why not.
    const std::string& problem() const noexcept { return why; }

    // The window and every window under it, parents before their children.
    std::vector<WindowArea> windowsUnder (unsigned long window) const;
    // Where a window is on the screen now, and whether it shows.
    WindowArea areaOf (unsigned long window) const;
    // The deepest window at a point of the screen (the one a click there reaches), or 0.
    unsigned long windowAt (int x, int y) const;

    // Each returns once the server has acted on it, as if the user (or the
    // window manager) had.
    void resize (unsigned long window, int width, int height);
    void moveTo (int x, int y);
    void press (int button = 1);
    void release (int button = 1);
    // Gives a window the keyboard focus, as a window manager does when the
    // user clicks into it.
    void focus (unsigned long window);
    // Presses the keys (X keysym names such as "Control_L" or "z") in order
    // and lets them go in reverse order: a shortcut as a user types it.
    void typeChord (const std::vector<std::string>& keysyms);

private:
    ::_XDisplay* display = nullptr;
    std::string why;
    unsigned held = 0; // bit b: button b is down
};
} // namespace brevora::test::x11
