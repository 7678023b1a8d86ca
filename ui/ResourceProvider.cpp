#include "ResourceProvider.h"

#include <cstring>

namespace osk::ui
{

namespace
{
const char* const pagePath = "index.html";

juce::String normalisePath (const juce::String& requested)
{
    auto path = requested.trimCharactersAtStart ("/");

    if (path.containsChar ('?'))
        path = path.upToFirstOccurrenceOf ("?", false, false);

    return path.isEmpty() ? juce::String (pagePath) : path;
}

std::vector<std::byte> copyBytes (const void* data, std::size_t size)
{
    if (data == nullptr || size == 0)
        return {};

    const auto* first = static_cast<const std::byte*> (data);
    return { first, first + size };
}

// Every double-quoted script reference of the page gets the content version, so a script
// that changed is never taken from a cache under its old address.
std::vector<std::byte> versionedPage (const ResourceEntry& row, const juce::String& version)
{
    auto text = row.data != nullptr && row.size > 0
                  ? juce::String::fromUTF8 (reinterpret_cast<const char*> (row.data), (int) row.size)
                  : juce::String();

    text = text.replace (".js\"", ".js?v=" + version + "\"");
    return copyBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}
} // namespace

std::optional<Resource> serveResourceFrom (const ResourceEntry* rows, std::size_t count,
                                           const juce::String& version, const juce::String& requested)
{
    const auto path = normalisePath (requested);

    // Byte for byte: no decoding of %-escapes and no resolving of "." or "..", so only the
    // table's own spellings name anything.
    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& row = rows[i];

        if (row.path == nullptr || std::strcmp (path.toRawUTF8(), row.path) != 0)
            continue;

        if (path == pagePath)
            return Resource { versionedPage (row, version), row.mimeType };

        return Resource { copyBytes (row.data, row.size > 0 ? (std::size_t) row.size : 0), row.mimeType };
    }

    return std::nullopt;
}

std::optional<Resource> serveResource (const juce::String& path)
{
    const auto& table = getResourceTable();
    return serveResourceFrom (table.data(), table.size(), getResourceVersion(), path);
}

} // namespace osk::ui
