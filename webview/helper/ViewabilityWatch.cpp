#include "ViewabilityWatch.h"

#include <gdk/gdkx.h>

#include <algorithm>

namespace osk::web::helper
{

namespace
{
    // Far deeper than any real window tree; only a guard against a cycle in bad answers.
    constexpr int deepestTree = 64;
}

ViewabilityWatch::ViewabilityWatch (GtkWidget* plug, std::function<void (bool)> callback)
    : onChange (std::move (callback))
{
    auto* window = gtk_widget_get_window (plug);

    if (window == nullptr || ! GDK_IS_X11_WINDOW (window))
        return;

    display = GDK_WINDOW_XDISPLAY (window);
    plugWindow = gdk_x11_window_get_xid (window);

    gdk_window_add_filter (nullptr, filterEvent, this);
    watchAncestors();
    viewable = readViewable();
}

ViewabilityWatch::~ViewabilityWatch()
{
    if (display == nullptr)
        return;

    gdk_window_remove_filter (nullptr, filterEvent, this);
    unwatchAll();
}

void ViewabilityWatch::watchAncestors()
{
    auto* gdkDisplay = gdk_x11_lookup_xdisplay (display);
    gdk_x11_display_error_trap_push (gdkDisplay);

    std::vector<Window> chain;
    Window current = plugWindow;

    for (int depth = 0; depth < deepestTree; ++depth)
    {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (XQueryTree (display, current, &root, &parent, &children, &count) == 0)
            break;

        if (children != nullptr)
            XFree (children);

        // The root window is always mapped.
        if (parent == 0 || parent == root)
            break;

        chain.push_back (parent);
        current = parent;
    }

    for (auto w : watched)
        if (std::find (chain.begin(), chain.end(), w) == chain.end())
            XSelectInput (display, w, NoEventMask);

    // Each client has its own event mask on a window: this one is ours alone (the plug's
    // ancestors all belong to other clients, whose masks stay as they are).
    for (auto w : chain)
        XSelectInput (display, w, StructureNotifyMask);

    watched = std::move (chain);
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
}

void ViewabilityWatch::unwatchAll()
{
    auto* gdkDisplay = gdk_x11_lookup_xdisplay (display);
    gdk_x11_display_error_trap_push (gdkDisplay);

    for (auto w : watched)
        XSelectInput (display, w, NoEventMask);

    watched.clear();
    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
}

bool ViewabilityWatch::readViewable() const
{
    auto* gdkDisplay = gdk_x11_lookup_xdisplay (display);
    gdk_x11_display_error_trap_push (gdkDisplay);

    XWindowAttributes attributes {};
    const bool known = XGetWindowAttributes (display, plugWindow, &attributes) != 0;

    gdk_x11_display_error_trap_pop_ignored (gdkDisplay);
    return known && attributes.map_state == IsViewable;
}

void ViewabilityWatch::update()
{
    const bool now = readViewable();

    if (now == viewable)
        return;

    viewable = now;

    if (onChange != nullptr)
        onChange (viewable);
}

GdkFilterReturn ViewabilityWatch::filterEvent (GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto& watch = *static_cast<ViewabilityWatch*> (self);
    const auto& event = *static_cast<XEvent*> (xevent);
    const auto window = event.xany.window;

    const bool ours = window == watch.plugWindow
                   || std::find (watch.watched.begin(), watch.watched.end(), window) != watch.watched.end();

    if (! ours)
        return GDK_FILTER_CONTINUE;

    switch (event.type)
    {
        case ReparentNotify:
        case DestroyNotify:
            // The chain above the plug changed: follow the new one.
            watch.watchAncestors();
            watch.update();
            break;

        case MapNotify:
        case UnmapNotify:
            watch.update();
            break;

        default:
            break;
    }

    // GDK still handles the plug's own events.
    return GDK_FILTER_CONTINUE;
}

} // namespace osk::web::helper
