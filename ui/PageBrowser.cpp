#include "PageBrowser.h"

namespace osk::ui
{

PageBrowser::PageBrowser (const Options& options, std::function<void (const juce::String&)> onPageProcessEnded,
                          std::function<void()> onPageLoaded)
    : osk::web::WebBrowserComponent (options),
      pageProcessEnded (std::move (onPageProcessEnded)),
      pageLoaded (std::move (onPageLoaded))
{}

void PageBrowser::pageFinishedLoading (const juce::String&)
{
    if (pageLoaded != nullptr)
        pageLoaded();
}

void PageBrowser::pageProcessTerminated (const juce::String& reason)
{
    if (pageProcessEnded != nullptr)
        pageProcessEnded (reason);
}

void PageBrowser::pageVisibilityChanged (bool pageIsVisible)
{
    pageVisible = pageIsVisible;
}

} // namespace osk::ui
