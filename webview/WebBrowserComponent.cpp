/*
 * Each public call is passed on to the Backend that the component owns, which does the real work
 * with the helper program. The back end is created in the constructor after the X error shield is
 * installed, and destroyed in the destructor while the component is still whole. The virtual page
 * and helper hooks do nothing by default, so an owner overrides only those it needs.
 */
#include "WebBrowserComponent.h"

#include "WebBrowserBackend.h"
#include "XErrorShield.h"

namespace osk::web
{

WebBrowserComponent::WebBrowserComponent()
    : WebBrowserComponent (Options())
{}

WebBrowserComponent::WebBrowserComponent (const Options& options)
{
    // Its window, and the helper's inside it, come and go while the host talks to them.
    XErrorShield::install();
    backend = std::make_unique<Backend> (*this, options);
}

WebBrowserComponent::~WebBrowserComponent()
{
    // Before the Component base goes: the back end still needs this component.
    backend.reset();
}

void WebBrowserComponent::goToURL (const juce::String& url, const juce::StringArray*, const juce::MemoryBlock*)
{
    backend->goToURL (url);
}

void WebBrowserComponent::emitEventIfBrowserIsVisible (const juce::Identifier& eventId, const juce::var& object)
{
    backend->emitEvent (eventId, object);
}

void WebBrowserComponent::evaluateJavascript (const juce::String& script, EvaluationCallback callback)
{
    backend->evaluateJavascript (script, std::move (callback));
}

void WebBrowserComponent::setAreaLeftUncovered (juce::Rectangle<int> area)
{
    backend->setAreaLeftUncovered (area);
}

juce::String WebBrowserComponent::getResourceProviderRoot()
{
    return "juce://juce.backend/";
}

// These defaults have empty bodies; the network-error hook answers true, and the back end shows
// the web view's own error page either way.
void WebBrowserComponent::pageFinishedLoading (const juce::String&) {}
bool WebBrowserComponent::pageLoadHadNetworkError (const juce::String&) { return true; }
void WebBrowserComponent::pageProcessTerminated (const juce::String&) {}
void WebBrowserComponent::helperProcessEnded (const juce::String&) {}
void WebBrowserComponent::pageVisibilityChanged (bool) {}

int WebBrowserComponent::getBrowserProcessId() const noexcept
{
    return backend->getProcessId();
}

void WebBrowserComponent::paint (juce::Graphics& g)
{
    // Painting and layout go to the back end, which paints the background colour and keeps the
    // embedded window's bounds in step with this component.
    backend->paint (g);
}

void WebBrowserComponent::resized()
{
    backend->resized();
}

} // namespace osk::web
