#include "KeyboardFocus.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace osk::web::helper
{

/** A key event as the helper's windows receive it, core or XInput 2 (GTK's usual way). */
struct KeyboardFocus::Key
{
    bool press = true;
    Window window = None, root = None;
    Time time = CurrentTime;
    int rootX = 0, rootY = 0;
    unsigned int state = 0, keycode = 0;
};

KeyboardFocus::~KeyboardFocus()
{
    detach();
}

void KeyboardFocus::attach (GtkWidget* p)
{
    detach();
    plug = p;
    display = gtk_widget_get_display (plug);

    if (! GDK_IS_X11_DISPLAY (display))
        return;

    int event = 0, error = 0;

    if (! XQueryExtension (GDK_DISPLAY_XDISPLAY (display), "XInputExtension", &inputExtension, &event, &error))
        inputExtension = -1;

    // Every X event passes here before GDK turns it into its own; only keys are looked at.
    gdk_window_add_filter (nullptr, filterEvent, this);
    filtering = true;
}

void KeyboardFocus::detach()
{
    // The focus we took goes back before our windows go. X would move a focus left on a
    // destroyed window by itself, but a client asking meanwhile where the focus is (the
    // editor's framework does, on each focus message from the host) is told of a window
    // that is gone by its next request.
    if (filtering)
    {
        giveFocusBack();
        gdk_window_remove_filter (nullptr, filterEvent, this);
    }

    filtering = false;
    plug = nullptr;
    display = nullptr;
    handover.reset();
}

void KeyboardFocus::setPageTakesKeys (bool takes)
{
    // Said again while taking keys: the focus may have been moved away meanwhile (the user
    // clicked the host, then the page's field again), and is taken back.
    if (takes == pageTakesKeys && ! takes)
        return;

    pageTakesKeys = takes;

    if (! filtering)
        return;

    if (takes)
    {
        auto* window = gtk_widget_get_window (plug);

        // Not on screen (a hidden host window): nothing is taken, nothing to give back.
        if (handover.take (currentFocus()) && (window == nullptr || ! moveFocusTo (GDK_WINDOW_XID (window))))
            handover.reset();
    }
    else
    {
        giveFocusBack();
    }
}

void KeyboardFocus::giveFocusBack()
{
    // Nothing taken: no request at all (the common case, every time a helper ends).
    if (handover.heldBefore() == FocusHandover::none)
        return;

    if (const auto back = handover.giveBack (currentFocus()); back != FocusHandover::none)
    {
        // A holder that has gone since: the focus goes where X sends it by itself, which
        // never leaves the keyboard dead.
        if (! moveFocusTo (back) && back != PointerRoot)
            moveFocusTo (PointerRoot);
    }
}

bool KeyboardFocus::isOurs (unsigned long window) const
{
    return window != None && window != PointerRoot
        && gdk_x11_window_lookup_for_display (display, window) != nullptr;
}

FocusHandover::Focus KeyboardFocus::currentFocus() const
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus (GDK_DISPLAY_XDISPLAY (display), &focus, &revert);
    return { (FocusHandover::WindowId) focus, isOurs (focus) };
}

bool KeyboardFocus::moveFocusTo (unsigned long window)
{
    // The window may have gone, or be unmapped (X refuses the focus to it).
    gdk_x11_display_error_trap_push (display);
    XSetInputFocus (GDK_DISPLAY_XDISPLAY (display), window, window == PointerRoot ? RevertToPointerRoot : RevertToParent, CurrentTime);
    return gdk_x11_display_error_trap_pop (display) == 0;
}

void KeyboardFocus::forwardKey (const Key& key, unsigned long target)
{
    auto* xdisplay = GDK_DISPLAY_XDISPLAY (display);

    // The core event the target would have had: its window, the pointer relative to it.
    XEvent event {};
    auto& k = event.xkey;
    k.type = key.press ? KeyPress : KeyRelease;
    k.send_event = True;
    k.display = xdisplay;
    k.window = target;
    k.root = key.root;
    k.subwindow = None;
    k.time = key.time;
    k.x_root = key.rootX;
    k.y_root = key.rootY;
    k.state = key.state;
    k.keycode = key.keycode;
    k.same_screen = True;

    gdk_x11_display_error_trap_push (display);

    Window child = None;
    int x = 0, y = 0;

    if (XTranslateCoordinates (xdisplay, key.root, target, key.rootX, key.rootY, &x, &y, &child))
    {
        k.x = x;
        k.y = y;
    }

    XSendEvent (xdisplay, target, False, key.press ? KeyPressMask : KeyReleaseMask, &event);
    XFlush (xdisplay);
    gdk_x11_display_error_trap_pop_ignored (display);
}

bool KeyboardFocus::readKey (const void* xevent, Key& key) const
{
    const auto* event = static_cast<const XEvent*> (xevent);

    if (event->type == KeyPress || event->type == KeyRelease)
    {
        const auto& k = event->xkey;
        key = { event->type == KeyPress, k.window, k.root, k.time, k.x_root, k.y_root, k.state, k.keycode };
        return true;
    }

    // GDK has already fetched the data of a generic event when the filters run.
    const auto& cookie = event->xcookie;

    if (event->type != GenericEvent || cookie.extension != inputExtension || cookie.data == nullptr
        || (cookie.evtype != XI_KeyPress && cookie.evtype != XI_KeyRelease))
        return false;

    const auto& d = *static_cast<const XIDeviceEvent*> (cookie.data);

    // The core state: modifiers, the pressed buttons, and the keyboard group in bits 13-14.
    unsigned int state = (unsigned int) d.mods.effective & 0xffu;

    for (int button = 1; button <= 5; ++button)
        if (button < d.buttons.mask_len * 8 && XIMaskIsSet (d.buttons.mask, button))
            state |= (unsigned int) Button1Mask << (button - 1);

    state |= ((unsigned int) d.group.effective & 3u) << 13;

    key = { cookie.evtype == XI_KeyPress, d.event, d.root, d.time, (int) d.root_x, (int) d.root_y, state, (unsigned int) d.detail };
    return true;
}

GdkFilterReturn KeyboardFocus::filterEvent (GdkXEvent* xevent, GdkEvent*, gpointer self)
{
    auto& keyboard = *static_cast<KeyboardFocus*> (self);
    Key key;

    if (! keyboard.readKey (xevent, key) || ! keyboard.isOurs (key.window))
        return GDK_FILTER_CONTINUE;

    const auto route = keyboard.handover.route (keyboard.pageTakesKeys, keyboard.currentFocus());

    if (route.toPage)
        return GDK_FILTER_CONTINUE;

    keyboard.forwardKey (key, route.forwardTo);
    return GDK_FILTER_REMOVE;
}

} // namespace osk::web::helper
