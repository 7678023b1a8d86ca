/*
 * Each with-method copies the options, changes the copy and returns it, so the original is never
 * altered and calls can be chained on a const value.
 */
#include "WebBrowserComponent.h"

namespace osk::web
{

using Options = WebBrowserComponent::Options;

Options Options::withBackend (Backend b) const
{
    auto copy = *this;
    copy.backend = b;
    return copy;
}

Options Options::withWinWebView2Options (const WinWebView2& o) const
{
    auto copy = *this;
    copy.winWebView2 = o;
    return copy;
}

Options Options::withNativeIntegrationEnabled (bool enabled) const
{
    auto copy = *this;
    copy.nativeIntegrationEnabled = enabled;
    return copy;
}

Options Options::withKeepPageLoadedWhenBrowserIsHidden() const
{
    auto copy = *this;
    // This only ever sets the flag; no call clears it once it is set.
    copy.keepPageLoaded = true;
    return copy;
}

Options Options::withResourceProvider (ResourceProvider provider, std::optional<juce::String> origin) const
{
    auto copy = *this;
    copy.resourceProvider = std::move (provider);
    // The origin is replaced together with the provider, so a later call made without an origin
    // clears one given earlier.
    copy.allowedOrigin = std::move (origin);
    return copy;
}

Options Options::withInitialisationData (juce::StringRef name, const juce::var& value) const
{
    auto copy = *this;
    // The value is appended, not replaced: giving the same name twice leaves two entries, in
    // order.
    copy.initialisationData.emplace_back (juce::String (name), value);
    return copy;
}

Options Options::withEventListener (const juce::Identifier& eventId, NativeEventListener listener) const
{
    auto copy = *this;
    // Every listener is kept, in the order added, even when several share one event id.
    copy.eventListeners.emplace_back (eventId, std::move (listener));
    return copy;
}

} // namespace osk::web
