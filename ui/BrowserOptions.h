#pragma once

#include "webview/WebBrowserComponent.h"

namespace osk::ui
{

class Vantro500WebPanel;

// Everything the panel's web view is given when it is made: the back end, its data folder
// and black background, the page object, the resource provider, the boot data under
// "vantro500" and the listeners of "setParam", "gesture" and "midiLearn" (which reach the
// processor through the panel). Writes the boot dump when the environment asks for it.
osk::web::WebBrowserComponent::Options buildBrowserOptions (Vantro500WebPanel& panel);

// The boot data's "params": {"id", "value"} in real units for every ranged parameter, in
// the processor's order, from the panel's reading of the parameters (its last values).
juce::var buildParamsArray (const Vantro500WebPanel& panel);

// The web view's own folder: "OSK Audio"/"VANTRO500"/"WebView2" under the user's
// application-data folder (~/.config here).
juce::File getWebViewUserDataFolder();

} // namespace osk::ui
