#pragma once

#include <gtk/gtk.h>

namespace osk::web::helper
{

/**
    Makes every repaint of a widget's window cover the whole window.

    WebKitGTK 2.50, keeping its frames in shared memory where there is no GPU device, turns
    its drawing upside down before it clips it to the area being repainted. A partial
    repaint (an Expose of the band that another window or a menu covered) therefore brings
    back the band's mirror image about the view's middle row, and the band itself keeps
    what the X server cleared it to. A repaint of the whole view is drawn right.

    So any area invalidated in the window, for whatever reason, is widened to the whole
    window before GTK paints: the repaint shows WebKit's last frame in full and asks the
    page for nothing. It adds no invalidation of its own (so no Expose, and no loop, can
    follow from it), no timer and no work at rest: a page that draws already repaints the
    whole view.

    Follows every realisation of the widget, whether it is realised already or not.
*/
void repaintWholeWindowOnly (GtkWidget* widget);

} // namespace osk::web::helper
