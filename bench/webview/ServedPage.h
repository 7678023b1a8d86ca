#pragma once

// One build of the control page held in memory and served the way the plug-in serves its
// own (the same provider code, content version and all), so that several builds can be
// measured side by side in one run.

#include "web/ResourceTable.h"
#include "webview/WebBrowserComponent.h"

#include <optional>
#include <string>
#include <vector>

namespace pagebench
{

class ServedPage
{
public:
    /** The page embedded in this build. */
    static ServedPage embedded();

    /** Every regular file under folder (hidden files and symbolic links left out, so that
        nothing outside the folder is ever served); nothing when the folder holds no
        index.html. */
    static std::optional<ServedPage> fromFolder (const juce::File& folder);

    /** Puts an inline classic script first in index.html's head: it runs before any of
        the page's own scripts. */
    void putScriptFirst (const juce::String& script);

    /** The provider's answer for a requested path (byte-exact table paths only). */
    std::optional<osk::web::WebBrowserComponent::Resource> serve (const juce::String& path) const;

    /** The page's address under the provider's root, with its content version. */
    juce::String address() const;

private:
    struct File
    {
        std::string path, data, mimeType;
    };

    std::vector<ResourceEntry> rows() const;
    void updateVersion();

    std::vector<File> files;
    juce::String version;
};

} // namespace pagebench
