#pragma once

#include <juce_graphics/juce_graphics.h>

namespace osk::web
{

/**
    Gives an X window the shape of its own area less one rectangle, both in the window's
    pixels: the window neither shows nor takes pointer input inside the hole, and neither
    do the windows inside it, so whatever lies below shows through and gets the pointer.
    An empty hole makes the window a plain rectangle again. Where the new shape gives back
    part of previousHole (the hole set before), the windows inside are asked to draw again.

    The shape extension's library is loaded when first needed; where it or the extension is
    missing, the window simply stays rectangular.
*/
void setWindowShapeWithHole (unsigned long window, juce::Rectangle<int> windowArea,
                             juce::Rectangle<int> hole, juce::Rectangle<int> previousHole);

} // namespace osk::web
