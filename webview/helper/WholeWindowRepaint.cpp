#include "WholeWindowRepaint.h"

namespace osk::web::helper
{

namespace
{
    // Called by GDK with every area invalidated in the window or in a child window within
    // it, in the window's coordinates; GDK repaints the region as the handler leaves it.
    void widenToWholeWindow (GdkWindow* window, cairo_region_t* region)
    {
        const cairo_rectangle_int_t whole { 0, 0, gdk_window_get_width (window), gdk_window_get_height (window) };
        cairo_region_union_rectangle (region, &whole);
    }

    void windowRealised (GtkWidget* widget, gpointer)
    {
        if (auto* window = gtk_widget_get_window (widget))
            gdk_window_set_invalidate_handler (window, widenToWholeWindow);
    }
}

void repaintWholeWindowOnly (GtkWidget* widget)
{
    g_signal_connect_after (widget, "realize", G_CALLBACK (windowRealised), nullptr);

    if (gtk_widget_get_realized (widget))
        windowRealised (widget, nullptr);
}

} // namespace osk::web::helper
