#include "XTestInput.h"

#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cctype>

namespace uitest
{

namespace
{
// One connection of our own, so the events never queue behind the framework's traffic.
Display* display()
{
    static Display* d = XOpenDisplay (nullptr);
    return d;
}

void flush()
{
    if (auto* d = display())
        XSync (d, False);
}

void keyEvent (KeyCode code, bool down)
{
    if (auto* d = display(); d != nullptr && code != 0)
        XTestFakeKeyEvent (d, code, down ? True : False, CurrentTime);
}

const char* keysymNameFor (char c)
{
    switch (c)
    {
        case ' ': return "space";
        case '-': return "minus";
        case '+': return "plus";
        case '.': return "period";
        case ',': return "comma";
        case '_': return "underscore";
        case '/': return "slash";
        case '#': return "numbersign";
        default:  return nullptr;
    }
}
} // namespace

void movePointerTo (int x, int y)
{
    if (auto* d = display())
        XTestFakeMotionEvent (d, -1, x, y, CurrentTime);

    flush();
}

void pressButton (int button)
{
    if (auto* d = display())
        XTestFakeButtonEvent (d, (unsigned) button, True, CurrentTime);

    flush();
}

void releaseButton (int button)
{
    if (auto* d = display())
        XTestFakeButtonEvent (d, (unsigned) button, False, CurrentTime);

    flush();
}

void tapKey (const std::string& keysymName)
{
    auto* d = display();

    if (d == nullptr)
        return;

    const auto sym = XStringToKeysym (keysymName.c_str());
    const auto code = XKeysymToKeycode (d, sym);

    // A keysym on the shifted level of its key needs shift held.
    const bool shifted = code != 0 && XkbKeycodeToKeysym (d, code, 0, 0) != sym && XkbKeycodeToKeysym (d, code, 0, 1) == sym;
    const auto shift = XKeysymToKeycode (d, XK_Shift_L);

    if (shifted)
        keyEvent (shift, true);

    keyEvent (code, true);
    keyEvent (code, false);

    if (shifted)
        keyEvent (shift, false);

    flush();
}

void typeText (const std::string& text)
{
    for (const char c : text)
    {
        if (const auto* name = keysymNameFor (c))
            tapKey (name);
        else if (std::isalnum ((unsigned char) c))
            tapKey (std::string (1, c));
    }
}

void focusTopLevelWindowAt (int x, int y)
{
    auto* d = display();

    if (d == nullptr)
        return;

    const auto root = DefaultRootWindow (d);
    Window rootReturn = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;

    movePointerTo (x, y);

    // The root's child under the pointer is the top-level window there.
    if (XQueryPointer (d, root, &rootReturn, &child, &rx, &ry, &wx, &wy, &mask) && child != 0)
        XSetInputFocus (d, child, RevertToParent, CurrentTime);

    flush();
}

std::string captureScreenPpm (int x, int y, int width, int height)
{
    auto* d = display();

    if (d == nullptr || width <= 0 || height <= 0)
        return {};

    auto* image = XGetImage (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::string ppm = "P6\n" + std::to_string (width) + " " + std::to_string (height) + "\n255\n";
    ppm.reserve (ppm.size() + (size_t) (width * height * 3));

    for (int row = 0; row < height; ++row)
    {
        for (int col = 0; col < width; ++col)
        {
            const auto pixel = XGetPixel (image, col, row);
            ppm.push_back ((char) ((pixel >> 16) & 0xff));
            ppm.push_back ((char) ((pixel >> 8) & 0xff));
            ppm.push_back ((char) (pixel & 0xff));
        }
    }

    XDestroyImage (image);
    return ppm;
}

} // namespace uitest
