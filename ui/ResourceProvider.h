#pragma once

#include "web/ResourceTable.h"
#include "webview/WebBrowserComponent.h"

#include <optional>

namespace osk::ui
{

using Resource = osk::web::WebBrowserComponent::Resource;

// Answers the web view's request for path (as the web view gives it: usually a leading
// "/", perhaps a query) from the page's resource table; nothing for a path not in it.
std::optional<Resource> serveResource (const juce::String& path);

// The same over any table and content version.
std::optional<Resource> serveResourceFrom (const ResourceEntry* rows, std::size_t count,
                                           const juce::String& version, const juce::String& path);

} // namespace osk::ui
