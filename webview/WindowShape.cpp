// Sees the X headers, like XErrorTrap.cpp. The shape extension's library is opened at run
// time, as the framework opens Xlib itself, so that the plug-in loads on a machine without it.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include <X11/extensions/shape.h>

#include "WindowShape.h"
#include "XErrorTrap.h"

#include <vector>

namespace osk::web
{

namespace
{
    struct ShapeLibrary
    {
        using QueryExtension    = Bool (*) (::Display*, int*, int*);
        using CombineRectangles = void (*) (::Display*, ::Window, int, int, int, XRectangle*, int, int, int);
        using CombineMask       = void (*) (::Display*, ::Window, int, int, int, Pixmap, int);

        ShapeLibrary()
        {
            if (! library.open ("libXext.so.6"))
                return;

            queryExtension    = reinterpret_cast<QueryExtension>    (library.getFunction ("XShapeQueryExtension"));
            combineRectangles = reinterpret_cast<CombineRectangles> (library.getFunction ("XShapeCombineRectangles"));
            combineMask       = reinterpret_cast<CombineMask>       (library.getFunction ("XShapeCombineMask"));
        }

        bool isUsable (::Display* display)
        {
            if (queryExtension == nullptr || combineRectangles == nullptr || combineMask == nullptr)
                return false;

            if (! serverAnswered)
            {
                int eventBase = 0, errorBase = 0;
                serverHasShapes = queryExtension (display, &eventBase, &errorBase) != False;
                serverAnswered = true;
            }

            return serverHasShapes;
        }

        juce::DynamicLibrary library;
        QueryExtension queryExtension = nullptr;
        CombineRectangles combineRectangles = nullptr;
        CombineMask combineMask = nullptr;
        bool serverAnswered = false, serverHasShapes = false;
    };

    // Used on the message thread only; kept open for the life of the process, like Xlib.
    ShapeLibrary& shapeLibrary()
    {
        static ShapeLibrary library;
        return library;
    }
}

void setWindowShapeWithHole (unsigned long window, juce::Rectangle<int> windowArea,
                             juce::Rectangle<int> hole, juce::Rectangle<int> previousHole)
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (window == 0 || display == nullptr || windowArea.isEmpty())
        return;

    juce::XWindowSystemUtilities::ScopedXLock xLock;
    auto& shapes = shapeLibrary();

    if (! shapes.isUsable (display))
        return;

    const auto cut = hole.getIntersection (windowArea);
    const auto givenBack = previousHole.getIntersection (windowArea);

    // No round trip to the server here: the framework reads X events only when its
    // connection has data waiting, so events that a round trip pulls in early could wait
    // in the queue until some later event wakes it. The window is the framework's own, so
    // these requests cannot fail.
    if (cut.isEmpty())
    {
        shapes.combineMask (display, (::Window) window, ShapeBounding, 0, 0, None, ShapeSet);
    }
    else
    {
        juce::RectangleList<int> rest (windowArea);
        rest.subtract (cut);

        std::vector<XRectangle> rectangles;
        for (const auto& r : rest)
            rectangles.push_back ({ (short) r.getX(), (short) r.getY(), (unsigned short) r.getWidth(), (unsigned short) r.getHeight() });

        // The bounding shape sets the input region too: the pointer passes through the hole.
        shapes.combineRectangles (display, (::Window) window, ShapeBounding, 0, 0,
                                  rectangles.data(), (int) rectangles.size(), ShapeSet, Unsorted);
    }

    juce::X11Symbols::getInstance()->xFlush (display);

    if (givenBack.isEmpty() || cut.contains (givenBack))
        return;

    // The X server fills an area given back with the windows' background colour, and a
    // page at rest would leave it so: the windows inside are told to draw again, whole
    // (the web view was seen to leave a part exposed alone unpainted). They are the
    // helper's, which may go at any moment, hence the guard against errors.
    runWithXErrorsIgnored ([&]
    {
        auto* x11 = juce::X11Symbols::getInstance();
        ::Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;

        if (x11->xQueryTree (display, (::Window) window, &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count; ++i)
                x11->xClearArea (display, children[i], 0, 0, 0, 0, True);

            if (children != nullptr)
                x11->xFree (children);
        }
    });
}

} // namespace osk::web
