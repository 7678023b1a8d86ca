/*
 * Answers the end-to-end tests' questions about the X screen through one connection of the tests'
 * own, opened once by testDisplay and shared by every function here. Screen reads grab the root
 * window's pixels with XGetImage, either as a PPM picture or as a sampled colour count, and
 * waitForStillScreen compares successive PPM captures. Window lookups walk the tree with
 * XQueryTree inside withErrorsIgnored, so errors from windows that vanish mid-walk meet the
 * ignoring handler and not the recording one. Covers, fills and close requests go out on the same
 * connection and are synced, so each call returns after the server has acted.
 */
#include "XScreen.h"

#include <X11/Xlib.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <unordered_set>
#include <vector>

namespace uitest
{

namespace
{
// Returns an empty vector when the query fails or the window has no children; the server's array
// is copied out and freed, so the caller owns nothing.
std::vector<Window> childrenOf (Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    std::vector<Window> result;

    if (XQueryTree (d, w, &root, &parent, &children, &count) != 0)
    {
        result.assign (children, children + count);

        if (children != nullptr)
            XFree (children);
    }

    return result;
}

// The window's name as its bytes, whatever text type it was stored with (the framework
// stores UTF-8, which XFetchName refuses).
std::string nameOf (Display* d, Window w)
{
    XTextProperty text {};
    std::string result;

    // A window without a name gives an empty string, which matches only an empty title in
    // findTopLevelWindow.
    if (XGetWMName (d, w, &text) != 0 && text.value != nullptr)
    {
        result.assign (reinterpret_cast<const char*> (text.value), text.nitems);
        XFree (text.value);
    }

    return result;
}

// Lists every property of the window and compares each with property; a failed listing leaves
// count at zero, so the answer is false.
bool hasProperty (Display* d, Window w, Atom property)
{
    int count = 0;
    auto* atoms = XListProperties (d, w, &count);
    bool found = false;

    for (int i = 0; i < count; ++i)
        found = found || atoms[i] == property;

    if (atoms != nullptr)
        XFree (atoms);

    return found;
}

// Depth first: each child's subtree is searched before the child itself, so on the first branch
// that has one, the deepest window carrying info wins over its ancestors. w itself is never
// checked; 0 when no descendant carries the property.
Window findEmbeddedBelow (Display* d, Window w, Atom info)
{
    for (auto child : childrenOf (d, w))
    {
        if (auto inner = findEmbeddedBelow (d, child, info))
            return inner;

        if (hasProperty (d, child, info))
            return child;
    }

    return 0;
}

// Windows that vanish while we look at them are no error for these tests.
int ignoreErrors (Display*, XErrorEvent*) { return 0; }

// A function-local static, so the log is built on first use, whenever the first error arrives.
std::string& errorLog()
{
    static std::string log;
    return log;
}

// Keeps the error through recordXError and returns, so the program goes on where Xlib's default
// handler would end it.
int recordError (Display*, XErrorEvent* e)
{
    recordXError (e->error_code, e->request_code, e->resourceid);
    return 0;
}

// The first XSync delivers errors of earlier requests to the handler already in place, so only
// fn's requests meet ignoreErrors; the second makes fn's errors arrive before the handler is
// swapped back. When no handler was set before, recordError takes its place instead of Xlib's
// default.
template <typename Fn>
auto withErrorsIgnored (Display* d, Fn&& fn)
{
    XSync (d, False);
    auto* previous = XSetErrorHandler (ignoreErrors);
    auto result = fn();
    XSync (d, False);
    XSetErrorHandler (previous != nullptr ? previous : recordError);
    return result;
}
} // namespace

// BadAtom is dropped, as the framework's lookups of window-manager atoms produce it on a bare
// screen; the resource id is not kept.
void recordXError (int errorCode, int requestCode, unsigned long)
{
    if (errorCode != BadAtom)
        errorLog() += "X error " + std::to_string (errorCode) + " for request " + std::to_string (requestCode) + "\n";
}

// Opened on the first call and never closed; a failed open stays nullptr for every later call, and
// each function here then does nothing.
_XDisplay* testDisplay()
{
    static Display* d = XOpenDisplay (nullptr);
    return d;
}

// Each pixel is split into bits 16–23, 8–15 and 0–7 as red, green and blue; for a 2×2 area the
// text is the header "P6\n2 2\n255\n" followed by 12 bytes.
std::string captureScreenPpm (ScreenArea area)
{
    auto* d = testDisplay();

    if (d == nullptr || area.width <= 0 || area.height <= 0)
        return {};

    auto* image = XGetImage (d, DefaultRootWindow (d), area.x, area.y, (unsigned) area.width, (unsigned) area.height,
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return {};

    std::string ppm = "P6\n" + std::to_string (area.width) + " " + std::to_string (area.height) + "\n255\n";
    ppm.reserve (ppm.size() + (size_t) (area.width * area.height * 3));

    for (int row = 0; row < area.height; ++row)
    {
        for (int col = 0; col < area.width; ++col)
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

// Samples every second pixel of every second row, a quarter of the area, and masks each to its low
// 24 bits; a 3×3 area samples the four pixels at columns and rows 0 and 2. Returns 0 without a
// display or for an empty area.
int countDistinctColours (ScreenArea area)
{
    auto* d = testDisplay();

    if (d == nullptr || area.width <= 0 || area.height <= 0)
        return 0;

    auto* image = XGetImage (d, DefaultRootWindow (d), area.x, area.y, (unsigned) area.width, (unsigned) area.height,
                             AllPlanes, ZPixmap);

    if (image == nullptr)
        return 0;

    std::unordered_set<unsigned long> colours;

    for (int row = 0; row < area.height; row += 2)
        for (int col = 0; col < area.width; col += 2)
            colours.insert (XGetPixel (image, col, row) & 0xffffff);

    XDestroyImage (image);
    return (int) colours.size();
}

// Captures every 150 ms; sameInARow counts captures equal to the one before and reaches 40 after
// 41 equal captures, about six seconds. An empty capture resets the count. The default 240000 ms
// allows 1600 rounds.
bool waitForStillScreen (ScreenArea area, const std::function<void (int)>& pumpMessages, int timeoutMs)
{
    std::string last;
    int sameInARow = 0;

    for (int waited = 0; waited < timeoutMs; waited += 150)
    {
        auto now = captureScreenPpm (area);
        sameInARow = ! now.empty() && now == last ? sameInARow + 1 : 0;

        // Still for six seconds: on two busy cores a frame of a moving camera may take
        // seconds, and captures between two such frames look alike. A page at rest draws
        // nothing at all, so the long wait costs only those seconds.
        if (sameInARow >= 40)
            return true;

        last = std::move (now);
        pumpMessages (150);
    }

    return false;
}

// Looks only at direct children of the root, the top-level windows when nothing reparents them; a
// window named title that is not viewable is passed over.
Window findTopLevelWindow (const std::string& title)
{
    auto* d = testDisplay();

    if (d == nullptr)
        return 0;

    return withErrorsIgnored (d, [&]() -> Window
    {
        for (auto w : childrenOf (d, DefaultRootWindow (d)))
        {
            XWindowAttributes attributes {};

            if (nameOf (d, w) == title && XGetWindowAttributes (d, w, &attributes) != 0
                && attributes.map_state == IsViewable)
                return w;
        }

        return 0;
    });
}

// A zero area when either request fails, such as for a destroyed window; the position is the
// window's origin in root coordinates, the size its inner size without border.
ScreenArea screenAreaOf (Window window)
{
    auto* d = testDisplay();

    if (d == nullptr || window == 0)
        return {};

    return withErrorsIgnored (d, [&]
    {
        XWindowAttributes attributes {};
        ScreenArea area;
        Window child = 0;

        if (XGetWindowAttributes (d, window, &attributes) != 0
            && XTranslateCoordinates (d, window, DefaultRootWindow (d), 0, 0, &area.x, &area.y, &child) != 0)
        {
            area.width = attributes.width;
            area.height = attributes.height;
        }

        return area;
    });
}

// The atom is created if missing, so the lookup never fails for the lack of it.
Window findEmbeddedView (Window ancestor)
{
    auto* d = testDisplay();

    if (d == nullptr)
        return 0;

    const auto info = XInternAtom (d, "_XEMBED_INFO", False);
    return withErrorsIgnored (d, [&] { return findEmbeddedBelow (d, ancestor, info); });
}

// Each round translates the point into current and takes the child under it, until there is none;
// the last window reached is returned, which is the root when the point lies over no child.
Window windowAt (int x, int y)
{
    auto* d = testDisplay();

    if (d == nullptr)
        return 0;

    return withErrorsIgnored (d, [&]
    {
        // The server finds each level's child under the point as it routes pointer events,
        // leaving out the parts a window's shape cuts away.
        Window current = DefaultRootWindow (d), child = 0;
        int localX = 0, localY = 0;

        while (XTranslateCoordinates (d, DefaultRootWindow (d), current, x, y, &localX, &localY, &child) != 0 && child != 0)
            current = child;

        return current;
    });
}

// Returns 0 when the query fails, for instance for a destroyed window; the child list it also
// returns is freed unused.
Window parentWindowOf (Window window)
{
    auto* d = testDisplay();

    if (d == nullptr || window == 0)
        return 0;

    return withErrorsIgnored (d, [&]
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;

        if (XQueryTree (d, window, &root, &parent, &children, &count) == 0)
            return (Window) 0;

        if (children != nullptr)
            XFree (children);

        return parent;
    });
}

// RevertToParent: should the window become unviewable later, the focus moves to its parent.
void focusWindow (Window window)
{
    if (auto* d = testDisplay(); d != nullptr && window != 0)
        withErrorsIgnored (d, [&] { return XSetInputFocus (d, window, RevertToParent, CurrentTime); });
}

// Runs without the error guard, as the request names no window that could be gone.
Window inputFocus()
{
    auto* d = testDisplay();

    if (d == nullptr)
        return 0;

    ::Window focus = None;
    int revert = 0;
    XGetInputFocus (d, &focus, &revert);
    return focus;
}

void installXErrorHandler()
{
    XSetErrorHandler (recordError);
}

std::string unexpectedXErrors()
{
    return errorLog();
}

// XInternAtom with only_if_exists False creates each missing name; the sync has the server hold
// them all before another client looks them up.
void createWindowManagerAtoms()
{
    auto* d = testDisplay();

    if (d == nullptr)
        return;

    for (auto* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING", "WM_STATE",
                        "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE" })
        XInternAtom (d, name, False);

    XSync (d, False);
}

void moveWindow (Window window, int x, int y)
{
    if (auto* d = testDisplay(); d != nullptr && window != 0)
        withErrorsIgnored (d, [&] { return XMoveWindow (d, window, x, y); });
}

// Builds the WM_DELETE_WINDOW client message a window manager would send, the protocol atom in
// data.l[0] and the time in data.l[1]; with an empty event mask it goes only to the client that
// made the window.
void requestClose (Window window)
{
    auto* d = testDisplay();

    if (d == nullptr || window == 0)
        return;

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (d, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (d, window, False, NoEventMask, &event);
    XSync (d, False);
}

// Override-redirect keeps any window manager from moving or decorating it; rgb is used as the
// background pixel value, which the server paints without being asked.
Window mapCover (ScreenArea area, unsigned long rgb)
{
    auto* d = testDisplay();

    if (d == nullptr)
        return 0;

    XSetWindowAttributes attributes {};
    attributes.override_redirect = True;
    attributes.background_pixel = rgb;

    const auto cover = XCreateWindow (d, DefaultRootWindow (d), area.x, area.y, (unsigned) area.width, (unsigned) area.height,
                                      0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised (d, cover);
    XSync (d, False);
    return cover;
}

// A default graphics context with only its foreground set; the final sync is what makes the call
// return after the server has painted.
void fillInWindow (Window window, ScreenArea area, unsigned long rgb)
{
    auto* d = testDisplay();

    if (d == nullptr || window == 0)
        return;

    auto* gc = XCreateGC (d, window, 0, nullptr);
    XSetForeground (d, gc, rgb);
    XFillRectangle (d, window, gc, area.x, area.y, (unsigned) area.width, (unsigned) area.height);
    XFreeGC (d, gc);
    XSync (d, False);
}

// Unmapped and synced before it is destroyed, so the windows beneath have been told to redraw by
// the time this returns.
void removeCover (Window cover)
{
    auto* d = testDisplay();

    if (d == nullptr || cover == 0)
        return;

    XUnmapWindow (d, cover);
    XSync (d, False);
    XDestroyWindow (d, cover);
    XSync (d, False);
}

} // namespace uitest
