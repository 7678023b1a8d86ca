#pragma once

// Pictures of the virtual screen kept as test artefacts, to be looked at after a run.

#include "XScreen.h"

#include <juce_graphics/juce_graphics.h>

namespace uitest
{

// Writes a screen rectangle to file as a PNG image; false when it could not.
bool saveScreenshot (ScreenArea area, const juce::File& file);

} // namespace uitest
