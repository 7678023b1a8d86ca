#include "PageBrowser.h"

namespace osk::ui
{

PageBrowser::PageBrowser (const Options& options, std::function<void (const juce::String&)> onPageEnded,
                          std::function<void()> onPageLoaded)
    : osk::web::WebBrowserComponent (options),
      pageEnded (std::move (onPageEnded)),
      pageLoaded (std::move (onPageLoaded))
{}

void PageBrowser::pageFinishedLoading (const juce::String&)
{
    if (pageLoaded != nullptr)
        pageLoaded();
}

void PageBrowser::pageProcessTerminated (const juce::String& reason)
{
    if (pageEnded != nullptr)
        pageEnded (reason);
}

void PageBrowser::helperProcessEnded (const juce::String& howItEnded)
{
    // To the user a dead helper is a dead page: the same restarts, the same notice.
    if (pageEnded != nullptr)
        pageEnded (howItEnded);
}

void PageBrowser::pageVisibilityChanged (bool pageIsVisible)
{
    pageVisible = pageIsVisible;
}

} // namespace osk::ui
