/*
 * Talks to the X server over one Xlib connection: window queries walk the server's window tree and
 * give places in root window coordinates, while input goes in as XTEST events. Without an open
 * display the queries give empty or zero results and the actions do nothing, so a caller looks at
 * problem() first. The actions end in XSync, so a query made after one sees its effect on the
 * server. press and release keep the held mask, from which the destructor knows what to let go.
 */
#include "X11Input.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace brevora::test::x11
{
Screen::Screen()
{
    display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        why = "no X display could be opened (is DISPLAY set?)";
        return;
    }
    // The numbers filled in here are not used; only whether the extension answers counts. The
    // display stays open without it, so the window queries still work.
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    if (!XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
        why = "the X server has no XTEST extension";
}

Screen::~Screen()
{
    if (display == nullptr)
        return;
    // Runs before the display closes, since release needs the connection. Bit 0 is skipped because
    // X buttons count from 1: with buttons 1 and 3 down, held is 10 (binary 1010).
    for (int button = 1; button < 32; ++button)
        if ((held >> button & 1) != 0)
            release (button);
    XCloseDisplay (display);
}

std::vector<WindowArea> Screen::windowsUnder (unsigned long window) const
{
    std::vector<WindowArea> found;
    if (display == nullptr)
        return found;

    // Takes itself as a parameter because a lambda cannot call itself by name. Each window is
    // added before its children are visited, which puts parents first.
    const auto visit = [&] (auto& self, ::Window w, ::Window parentOfW, int depth) -> void
    {
        XWindowAttributes attributes {};
        if (XGetWindowAttributes (display, w, &attributes) == 0)
            return;
        int x = 0, y = 0;
        ::Window child = 0;
        // The window's own corner (0, 0) is translated to the root, because the x and y in its
        // attributes are relative to its parent.
        XTranslateCoordinates (display, w, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        found.push_back ({ w, parentOfW, x, y, attributes.width, attributes.height, attributes.map_state == IsViewable, depth });

        ::Window root = 0, parent = 0;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, w, &root, &parent, &children, &count) == 0)
            return;
        for (unsigned int i = 0; i < count; ++i)
            self (self, children[i], w, depth + 1);
        if (children != nullptr)
            XFree (children);
    };
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    // Asked only for the parent of the starting window; visit queries the children again itself.
    // The list is Xlib's allocation and has to be freed even though unused.
    if (XQueryTree (display, (::Window) window, &root, &parent, &children, &count) == 0)
        return found;
    if (children != nullptr)
        XFree (children);
    visit (visit, (::Window) window, parent, 0);
    return found;
}

WindowArea Screen::areaOf (unsigned long window) const
{
    WindowArea area;
    XWindowAttributes attributes {};
    if (display == nullptr || XGetWindowAttributes (display, (::Window) window, &attributes) == 0)
        return area;
    ::Window child = 0, root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    XTranslateCoordinates (display, (::Window) window, DefaultRootWindow (display), 0, 0, &area.x, &area.y, &child);
    if (XQueryTree (display, (::Window) window, &root, &parent, &children, &count) != 0 && children != nullptr)
        XFree (children);
    area.id = window;
    area.parent = parent;
    area.width = attributes.width;
    area.height = attributes.height;
    area.viewable = attributes.map_state == IsViewable;
    return area;
}

unsigned long Screen::windowAt (int x, int y) const
{
    if (display == nullptr)
        return 0;
    // Down from the root, one child at a time, as the server picks the window a press goes to.
    ::Window current = DefaultRootWindow (display), child = 0;
    for (;;)
    {
        int inX = 0, inY = 0;
        // child becomes the mapped child of current that contains the point, or 0 when there is
        // none, which ends the descent.
        if (!XTranslateCoordinates (display, DefaultRootWindow (display), current, x, y, &inX, &inY, &child) || child == 0)
            return current;
        current = child;
    }
}

void Screen::resize (unsigned long window, int width, int height)
{
    if (display == nullptr)
        return;
    XResizeWindow (display, (::Window) window, (unsigned int) width, (unsigned int) height);
    XSync (display, False);
}

void Screen::moveTo (int x, int y)
{
    if (display == nullptr)
        return;
    // Screen -1 means the screen the pointer is on now.
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XSync (display, False);
}

void Screen::press (int button)
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (display, (unsigned int) button, True, CurrentTime);
    XSync (display, False);
    held |= 1u << button;
}

void Screen::focus (unsigned long window)
{
    if (display == nullptr)
        return;
    XSetInputFocus (display, (::Window) window, RevertToParent, CurrentTime);
    XSync (display, False);
}

void Screen::typeChord (const std::vector<std::string>& keysyms)
{
    if (display == nullptr)
        return;
    // XTEST takes key codes, not names. "Control_L", "z" becomes Control down, z down, z up,
    // Control up.
    std::vector<unsigned int> codes;
    for (const auto& name : keysyms)
        codes.push_back (XKeysymToKeycode (display, XStringToKeysym (name.c_str())));
    for (auto code : codes)
        XTestFakeKeyEvent (display, code, True, CurrentTime);
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        XTestFakeKeyEvent (display, *it, False, CurrentTime);
    XSync (display, False);
}

void Screen::release (int button)
{
    if (display == nullptr)
        return;
    XTestFakeButtonEvent (display, (unsigned int) button, False, CurrentTime);
    XSync (display, False);
    // Cleared so that the destructor does not release the button a second time.
    held &= ~(1u << button);
}
} // namespace brevora::test::x11
