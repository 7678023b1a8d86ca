#include "PageBrowser.h"

namespace osk::ui
{

PageBrowser::PageBrowser (const Options& options, std::function<void()> onPageProcessEnded)
    : osk::web::WebBrowserComponent (options),
      pageProcessEnded (std::move (onPageProcessEnded))
{}

void PageBrowser::pageProcessTerminated (const juce::String&)
{
    if (pageProcessEnded != nullptr)
        pageProcessEnded();
}

void PageBrowser::pageVisibilityChanged (bool pageIsVisible)
{
    pageVisible = pageIsVisible;
}

} // namespace osk::ui
