/*
 * Holds one build of the page as in-memory files, loaded either from the resource table compiled
 * into the build or from a folder on disk, and answers requests through the same provider function
 * the plug-in uses. Each file's bytes are owned here as std::string. rows() turns them into a
 * table of ResourceEntry pointers, which both computeResourceVersion and serveResourceFrom read.
 * Any change to the files must be followed by updateVersion, so that the version in address() and
 * the one passed to serve() match the content.
 */
#include "ServedPage.h"

#include "ui/ResourceProvider.h"

#include <algorithm>
#include <cctype>

namespace pagebench
{

namespace
{
// Takes the text after the last dot, lower-cased, so "App.JS" gives text/javascript. Any extension
// not listed falls back to application/octet-stream.
const char* mimeTypeOf (const juce::String& path)
{
    const auto extension = path.fromLastOccurrenceOf (".", false, false).toLowerCase();

    if (extension == "html")                        return "text/html";
    if (extension == "js" || extension == "mjs")    return "text/javascript";
    if (extension == "css")                         return "text/css";
    if (extension == "json")                        return "application/json";
    if (extension == "ttf")                         return "font/ttf";
    if (extension == "woff")                        return "font/woff";
    if (extension == "woff2")                       return "font/woff2";
    if (extension == "svg")                         return "image/svg+xml";
    if (extension == "png")                         return "image/png";
    return "application/octet-stream";
}
} // namespace

ServedPage ServedPage::embedded()
{
    ServedPage page;

    // Each embedded row's bytes are copied into an owned string, using the row's size rather than
    // a terminator, so binary files keep every byte and putScriptFirst can edit the copy.
    for (const auto& row : getResourceTable())
        page.files.push_back ({ row.path,
                                std::string (reinterpret_cast<const char*> (row.data), (std::size_t) row.size),
                                row.mimeType });

    page.updateVersion();
    return page;
}

std::optional<ServedPage> ServedPage::fromFolder (const juce::File& folder)
{
    // Without index.html there is nothing for address() to open, so the folder is rejected before
    // any file is read.
    if (! folder.getChildFile ("index.html").existsAsFile())
        return std::nullopt;

    ServedPage page;

    // Recursive, files only, hidden entries skipped, and symbolic links to folders not descended.
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*",
                                                           juce::File::findFiles | juce::File::ignoreHiddenFiles,
                                                           juce::File::FollowSymlinks::no))
    {
        const auto& file = entry.getFile();

        // Links to files can still be listed by the iterator, so they are dropped here as well.
        if (file.isSymbolicLink())
            continue;

        juce::MemoryBlock bytes;
        // An unreadable file is left out of the page rather than failing the whole folder.
        if (! file.loadFileAsData (bytes))
            continue;

        // The path relative to the folder becomes the table path, e.g. folder/js/app.js is served
        // as js/app.js.
        const auto path = file.getRelativePathFrom (folder);
        page.files.push_back ({ path.toStdString(),
                                std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()),
                                mimeTypeOf (path) });
    }

    page.updateVersion();
    return page;
}

void ServedPage::putScriptFirst (const juce::String& script)
{
    for (auto& file : files)
    {
        // Only a top-level index.html matches; one in a subfolder has a longer path.
        if (file.path != "index.html")
            continue;

        const auto tag = "<script>\n" + script.toStdString() + "\n</script>\n";
        // The search runs on a lower-cased copy so that <HEAD> is found too. tolower maps each
        // byte to one byte, so offsets in the copy are offsets in the real data.
        std::string lower (file.data);
        std::transform (lower.begin(), lower.end(), lower.begin(), [] (unsigned char c) { return (char) std::tolower (c); });

        // Right after the head's opening tag; a page without one gets it at the very start.
        const auto head = lower.find ("<head");
        // For "<html><HEAD lang=en>", "<head" is found at 6 and '>' at 19, so the tag is inserted
        // at 20. A "<head" with no closing '>' also falls back to the start.
        const auto close = head == std::string::npos ? std::string::npos : lower.find ('>', head);
        file.data.insert (close == std::string::npos ? 0 : close + 1, tag);
    }

    // The content changed, so the version, and with it the ?v= of address(), must change too.
    updateVersion();
}

// The entries point into the strings held in files, so the table is only valid until files is next
// modified.
std::vector<ResourceEntry> ServedPage::rows() const
{
    std::vector<ResourceEntry> result;

    for (const auto& file : files)
        result.push_back ({ file.path.c_str(), reinterpret_cast<const unsigned char*> (file.data.data()),
                            (std::int32_t) file.data.size(), file.mimeType.c_str() });

    return result;
}

void ServedPage::updateVersion()
{
    const auto table = rows();
    version = computeResourceVersion (table.data(), table.size());
}

// The table is rebuilt on each request, so it always reflects the current files.
std::optional<osk::web::WebBrowserComponent::Resource> ServedPage::serve (const juce::String& path) const
{
    const auto table = rows();
    return osk::ui::serveResourceFrom (table.data(), table.size(), version, path);
}

juce::String ServedPage::address() const
{
    // The content version is added as a query, so each different build gets a different address.
    return osk::web::WebBrowserComponent::getResourceProviderRoot() + "index.html?v=" + version;
}

} // namespace pagebench
