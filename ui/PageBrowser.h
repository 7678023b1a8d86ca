#pragma once

#include "webview/WebBrowserComponent.h"

#include <functional>

namespace osk::ui
{

// The panel's web view: tells the panel when the page's process has ended, and why, so that
// the panel can bring the page back instead of leaving the editor blank.
class PageBrowser : public osk::web::WebBrowserComponent
{
public:
    PageBrowser (const Options& options, std::function<void (const juce::String& reason)> onPageProcessEnded);

    void pageProcessTerminated (const juce::String& reason) override;

private:
    std::function<void (const juce::String& reason)> pageProcessEnded;
};

} // namespace osk::ui
