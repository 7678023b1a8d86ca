#pragma once

#include "FocusHandover.h"

#include <gtk/gtk.h>

namespace osk::web::helper
{

/**
    Keeps the keyboard with the host while the page takes no typed keys, on the X side:
    moves the X input focus to the plug's window and back as the page's need changes, and
    forwards keys that reach the helper's windows while the page takes none (see
    FocusHandover for the rules).

    The embedder never moves the focus into the plug on its own (it is told the plug wants
    no keyboard focus), so without this the page would get no keys at all.
*/
class KeyboardFocus
{
public:
    KeyboardFocus() = default;
    ~KeyboardFocus();

    KeyboardFocus (const KeyboardFocus&) = delete;
    KeyboardFocus& operator= (const KeyboardFocus&) = delete;

    /** Starts watching the keys that reach the helper's windows; plug is the embedded window. */
    void attach (GtkWidget* plug);

    /** Stops it (before the plug is destroyed), giving back a focus it took. */
    void detach();

    /** The page now takes typed keys, or no longer does; true again takes back a focus
        that was moved away. */
    void setPageTakesKeys (bool takes);

private:
    struct Key;

    static GdkFilterReturn filterEvent (GdkXEvent* xevent, GdkEvent*, gpointer self);
    bool readKey (const void* xevent, Key& key) const;

    FocusHandover::Focus currentFocus() const;
    bool isOurs (unsigned long window) const;
    bool moveFocusTo (unsigned long window);
    void giveFocusBack();
    void forwardKey (const Key& key, unsigned long target);

    GtkWidget* plug = nullptr;
    GdkDisplay* display = nullptr;
    FocusHandover handover;
    int inputExtension = -1;
    bool pageTakesKeys = false, filtering = false;
};

} // namespace osk::web::helper
