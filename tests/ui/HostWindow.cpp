/*
 * Keeps one bare top-level X window on the test display. It is created and mapped at construction,
 * mapped or unmapped on demand, and destroyed at the end, and each change is followed by XSync so
 * the server has acted before the test goes on. Without a display the handle stays 0 and those
 * calls do nothing.
 */
#include "HostWindow.h"

#include "XScreen.h"

#include <X11/Xlib.h>

namespace uitest
{

HostWindow::HostWindow (int x, int y, int width, int height)
{
    auto* display = testDisplay();

    if (display == nullptr)
        return;

    window = XCreateSimpleWindow (display, DefaultRootWindow (display), x, y, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (display, window);
    XSync (display, False);
}

HostWindow::~HostWindow()
{
    // Whatever editor was put in has gone first: its window lives inside this one.
    if (auto* display = testDisplay(); display != nullptr && window != 0)
    {
        XDestroyWindow (display, window);
        XSync (display, False);
    }
}

void HostWindow::embed (juce::Component& editor)
{
    editor.setTopLeftPosition (0, 0);
    // Passing the window handle as the native parent makes the editor a child of this X window.
    editor.addToDesktop (0, (void*) window);
    editor.setVisible (true);
}

void HostWindow::setMapped (bool mapped)
{
    auto* display = testDisplay();

    if (display == nullptr || window == 0)
        return;

    if (mapped)
        XMapWindow (display, window);
    else
        XUnmapWindow (display, window);

    XSync (display, False);
}

} // namespace uitest
