#pragma once

#include <gtk/gtk.h>
#include <X11/Xlib.h>

#include <functional>
#include <vector>

namespace osk::web::helper
{

/**
    Tells whether the plug's X window can be seen: it and every window above it mapped.

    GTK only knows the plug's own window. A host that hides its editor window by unmapping
    it (or a component that takes the embedding out) leaves the plug mapped inside an
    unmapped ancestor, and WebKit would go on treating the page as visible and drawing it.
    So every ancestor of the plug is watched for being mapped, unmapped, reparented or
    destroyed (StructureNotify, a mask each X client sets for itself, so the host's and
    the component's own masks are untouched); on each such event the plug's map state is
    read again and onChange is called when viewability changed.
*/
class ViewabilityWatch
{
public:
    /** plug must be realised. onChange is called on the GTK main loop. */
    ViewabilityWatch (GtkWidget* plug, std::function<void (bool viewable)> onChange);
    ~ViewabilityWatch();

    ViewabilityWatch (const ViewabilityWatch&) = delete;
    ViewabilityWatch& operator= (const ViewabilityWatch&) = delete;

    bool isViewable() const noexcept    { return viewable; }

private:
    static GdkFilterReturn filterEvent (GdkXEvent* xevent, GdkEvent*, gpointer self);

    void watchAncestors();
    void unwatchAll();
    void update();
    bool readViewable() const;

    Display* display = nullptr;
    Window plugWindow = 0;
    std::vector<Window> watched;
    std::function<void (bool)> onChange;
    bool viewable = false;
};

} // namespace osk::web::helper
