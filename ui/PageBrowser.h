#pragma once

#include "webview/WebBrowserComponent.h"

#include <functional>

namespace osk::ui
{

// The panel's web view: tells the panel when the page has gone, because its process or
// the helper that runs the web view ended, and why, so that the panel can bring the page
// back instead of leaving the editor blank; when a page has finished loading; and whether
// the page can be seen.
class PageBrowser : public osk::web::WebBrowserComponent
{
public:
    PageBrowser (const Options& options, std::function<void (const juce::String& reason)> onPageEnded,
                 std::function<void()> onPageLoaded = {});

    void pageProcessTerminated (const juce::String& reason) override;
    void helperProcessEnded (const juce::String& howItEnded) override;
    void pageFinishedLoading (const juce::String& url) override;
    void pageVisibilityChanged (bool pageIsVisible) override;

    // False while the page is hidden because its window cannot be seen.
    bool isPageVisible() const noexcept      { return pageVisible; }

private:
    std::function<void (const juce::String& reason)> pageEnded;
    std::function<void()> pageLoaded;
    bool pageVisible = true;
};

} // namespace osk::ui
