// A small program with a web view, for the lifecycle tests that need a process of
// their own: one to kill, one whose folder has no (or a broken) helper program.
//
//   webview_probe parent    loads a page, prints "<helper pid> <its descendants...>" once the
//                           page has loaded, then runs until it is killed
//   webview_probe missing   expects the helper to be absent or to die at start; exits 0 if
//                           the component then behaves as a plain background, else 1..n

#include "webview/WebBrowserComponent.h"

#include <X11/Xlib.h>

#include <cstdio>
#include <iostream>

#include "MessageLoopWait.h"
#include "ProcessProbe.h"

using osk::web::WebBrowserComponent;
using webtest::runUntil;

namespace
{
    int ignoreXErrors (Display*, XErrorEvent*) { return 0; }

    const juce::Colour background (0xff123456);

    class ProbeBrowser : public WebBrowserComponent
    {
    public:
        using WebBrowserComponent::WebBrowserComponent;
        void pageFinishedLoading (const juce::String&) override { ++loads; }
        int loads = 0;
    };

    WebBrowserComponent::Options probeOptions()
    {
        return WebBrowserComponent::Options()
            .withNativeIntegrationEnabled()
            .withWinWebView2Options (WebBrowserComponent::Options::WinWebView2().withBackgroundColour (background))
            .withResourceProvider ([] (const juce::String&) -> std::optional<WebBrowserComponent::Resource>
            {
                const char page[] = "<!doctype html><title>probe</title><p>probe</p>";
                auto* p = reinterpret_cast<const std::byte*> (page);
                return WebBrowserComponent::Resource { { p, p + sizeof (page) - 1 }, "text/html" };
            });
    }

    int runParent (ProbeBrowser& browser)
    {
        browser.goToURL (WebBrowserComponent::getResourceProviderRoot() + "index.html");

        if (! runUntil ([&] { return browser.loads > 0; }, 60000))
            return 2;

        const auto helper = (pid_t) browser.getBrowserProcessId();
        std::cout << helper;

        for (auto pid : webtest::descendantsOf (helper))
            std::cout << ' ' << pid;

        std::cout << std::endl;

        for (;;)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1000);
    }

    int runMissing (ProbeBrowser& browser)
    {
        // A helper that starts and dies is noticed and reaped; a missing one never runs.
        if (! runUntil ([&] { return browser.getBrowserProcessId() == 0; }, 20000))
            return 2;

        browser.goToURL (WebBrowserComponent::getResourceProviderRoot() + "index.html");
        browser.emitEventIfBrowserIsVisible ("anything", 1);

        bool answered = false, wasError = false;
        browser.evaluateJavascript ("1", [&] (WebBrowserComponent::EvaluationResult r)
        {
            answered = true;
            wasError = r.getError() != nullptr && r.getResult() == nullptr;
        });

        if (! runUntil ([&] { return answered; }, 20000) || ! wasError)
            return 3;

        // What is on screen is the component's own background.
        const auto image = browser.createComponentSnapshot (browser.getLocalBounds());

        if (image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2) != background)
            return 4;

        return browser.getNumChildComponents() == 0 ? 0 : 5;
    }
}

int main (int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    juce::ScopedJuceInitialiser_GUI juce;
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    XSetErrorHandler (ignoreXErrors);

    ProbeBrowser browser (probeOptions());
    browser.setBounds (10, 10, 320, 240);
    browser.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    browser.setVisible (true);

    if (mode == "parent")
        return runParent (browser);

    if (mode == "missing")
        return runMissing (browser);

    return 9;
}
