/*
 * Builds the panel's web view options: a boot object with each ranged parameter's last value,
 * dumped when asked and handed to the page as initialisation data, plus the data folder, resource
 * provider and listeners routing page events to the panel or processor.
 */
#include "BrowserOptions.h"

#include "BootDump.h"
#include "PageEvents.h"
#include "ParameterValues.h"
#include "ResourceProvider.h"
#include "Vantro500WebPanel.h"

namespace osk::ui
{

juce::var buildParamsArray (const Vantro500WebPanel& panel)
{
    const auto& parameters = panel.getProcessor().getParameters();
    const auto& values = panel.getLastValues();
    juce::Array<juce::var> items;

    // Stops at the shorter of the two lists, so a parameter without a last value is left out;
    // non-ranged parameters are skipped, so an item's position can differ from its parameter's
    // index.
    for (int i = 0; i < parameters.size() && i < values.size(); ++i)
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters.getUnchecked (i)))
            items.add (makeParamItem (*ranged, values.getUnchecked (i)));

    return items;
}

juce::File getWebViewUserDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
               .getChildFile ("OSK Audio")
               .getChildFile ("VANTRO500")
               .getChildFile ("WebView2");
}

osk::web::WebBrowserComponent::Options buildBrowserOptions (Vantro500WebPanel& panel)
{
    using Options = osk::web::WebBrowserComponent::Options;

    auto* bootObject = new juce::DynamicObject();
    bootObject->setProperty ("params", buildParamsArray (panel));
    const juce::var boot (bootObject);

    // The dump gets exactly the object the page receives.
    writeBootDumpIfAsked (boot);

    // The listeners live in the browser the panel owns, so the panel outlives every call.
    auto* owner = &panel;

    // The midiLearn listener goes straight to the processor, while setParam and gesture are left
    // to the panel to handle.
    return Options()
        .withBackend (Options::Backend::webview2)
        .withWinWebView2Options (Options::WinWebView2()
                                     .withUserDataFolder (getWebViewUserDataFolder())
                                     .withBackgroundColour (juce::Colours::black))
        .withNativeIntegrationEnabled()
        .withKeepPageLoadedWhenBrowserIsHidden()
        .withResourceProvider ([] (const juce::String& path) { return serveResource (path); })
        .withInitialisationData ("vantro500", boot)
        .withEventListener ("setParam", [owner] (juce::var payload) { owner->onPageSetParam (payload); })
        .withEventListener ("gesture", [owner] (juce::var payload) { owner->onPageGesture (payload); })
        .withEventListener ("midiLearn", [owner] (juce::var payload) { onMidiLearnAction (owner->getProcessor(), payload); });
}

} // namespace osk::ui
