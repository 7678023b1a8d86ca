#pragma once

#include "webview/WebBrowserComponent.h"

#include <functional>

namespace osk::ui
{

// The panel's web view: tells the panel when the page's process has ended, so that the
// panel can bring the page back instead of leaving the editor blank.
class PageBrowser : public osk::web::WebBrowserComponent
{
public:
    PageBrowser (const Options& options, std::function<void()> onPageProcessEnded);

    void pageProcessTerminated (const juce::String& reason) override;

private:
    std::function<void()> pageProcessEnded;
};

} // namespace osk::ui
