#pragma once

// Shared pieces of the tests that drive the real helper and WebKitGTK.

#include "MessageLoopWait.h"
#include "webview/WebBrowserComponent.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace webtest
{

using osk::web::WebBrowserComponent;

/** Files of tests/webview/pages plus entries added in memory; records every request. */
class TestSite
{
public:
    TestSite();

    void add (const juce::String& path, std::vector<std::byte> data, const juce::String& mimeType);

    /** A provider that keeps the site's contents alive on its own. */
    WebBrowserComponent::ResourceProvider provider() const;

    juce::StringArray requests() const;

private:
    struct State;
    std::shared_ptr<State> state;
};

/** A browser that records its page-load and page-visibility notifications. */
class TestBrowser : public WebBrowserComponent
{
public:
    using WebBrowserComponent::WebBrowserComponent;

    void pageFinishedLoading (const juce::String& url) override         { loaded.add (url); }
    bool pageLoadHadNetworkError (const juce::String& error) override    { errors.add (error); return true; }
    void pageVisibilityChanged (bool isVisible) override                  { visibility.add (isVisible); }

    juce::StringArray loaded, errors;
    juce::Array<bool> visibility;
};

/** Makes the component a window of its own on the (virtual) screen. */
void showOnDesktop (juce::Component& c, int width = 480, int height = 320);

/** Evaluates a script and waits for its result. */
std::optional<WebBrowserComponent::EvaluationResult> evaluate (WebBrowserComponent& browser, const juce::String& script);

/** Evaluates a script that must succeed, returning its value. */
juce::var evaluateValue (WebBrowserComponent& browser, const juce::String& script);

/** Loads url (under the provider root) and waits until it has finished loading. */
bool loadPage (TestBrowser& browser, const juce::String& path);

std::vector<std::byte> randomBytes (std::size_t size, unsigned seed);
std::vector<std::byte> fileBytes (const juce::File& file);
std::uint32_t fnv1a (const std::vector<std::byte>& bytes);

/** One-line JSON of a value, for comparing structures. */
juce::String json (const juce::var& v);

/** The colour shown on the (virtual) screen at a point, read back from the X server, so it
    includes what the helper's embedded window draws. */
juce::Colour screenColourAt (int x, int y);

/** A rectangle of the screen as 0xRRGGBB pixels, row by row (empty on failure), read back
    from the X server. */
std::vector<std::uint32_t> screenPixels (juce::Rectangle<int> area);

/** A plain window of one colour, made on the tests' own X connection, that goes over part
    of the screen and away again as another program's window or menu does. It bypasses any
    window manager (override-redirect), so it shows exactly where it is put. */
class ScreenCover
{
public:
    ScreenCover (juce::Rectangle<int> area, juce::Colour colour);
    ~ScreenCover();

    ScreenCover (const ScreenCover&) = delete;
    ScreenCover& operator= (const ScreenCover&) = delete;

    /** Maps (above everything) or unmaps the window; the server has done it on return. */
    void setShown (bool shown);

private:
    unsigned long window = 0;
};

/** True when two colours differ by at most tolerance in each channel. */
bool closeTo (juce::Colour a, juce::Colour b, int tolerance = 3);

/** Waits until the screen shows colour at (x, y). */
bool waitForScreenColour (int x, int y, juce::Colour colour, int timeoutMs = 30000);

/** A font that Debian's fonts-dejavu-core installs. */
juce::File testFontFile();

} // namespace webtest
