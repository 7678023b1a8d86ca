/*
 * Serves a fixed set of page files from memory and derives a content version from them.
 * makeResourceTable builds the rows, getResourceTable keeps them in a function-local static, and
 * computeResourceVersion hashes their bytes and paths in row order. getResourceVersion caches that
 * text for the process, so it always matches the table as first built.
 */
#include "ResourceTable.h"

#include "VantroWebData.h"

namespace
{
// Only reinterprets the embedded char arrays as the unsigned bytes ResourceEntry::data expects; no
// bytes are copied.
const unsigned char* bytes (const char* data) noexcept
{
    return reinterpret_cast<const unsigned char*> (data);
}

// The order of the rows is part of the content version: do not reorder.
ResourceTable makeResourceTable()
{
    // This is aggregate initialisation of the std::array. More rows than resourceCount fail to
    // compile. Fewer rows leave the trailing rows zeroed (null path and data, size 0), and those
    // add nothing to the version hash.
    return { {
        { "index.html", bytes (VantroWebData::index_html), VantroWebData::index_htmlSize, "text/html" },
        { "vendor/three.module.js", bytes (VantroWebData::three_module_js), VantroWebData::three_module_jsSize, "text/javascript" },
        { "vendor/OrbitControls.js", bytes (VantroWebData::OrbitControls_js), VantroWebData::OrbitControls_jsSize, "text/javascript" },
        { "vendor/RoomEnvironment.js", bytes (VantroWebData::RoomEnvironment_js), VantroWebData::RoomEnvironment_jsSize, "text/javascript" },
        { "vendor/RoundedBoxGeometry.js", bytes (VantroWebData::RoundedBoxGeometry_js), VantroWebData::RoundedBoxGeometry_jsSize, "text/javascript" },
        { "fonts/IBMPlexMono-Regular.ttf", bytes (VantroWebData::IBMPlexMonoRegular_ttf), VantroWebData::IBMPlexMonoRegular_ttfSize, "font/ttf" },
        { "fonts/IBMPlexMono-Medium.ttf", bytes (VantroWebData::IBMPlexMonoMedium_ttf), VantroWebData::IBMPlexMonoMedium_ttfSize, "font/ttf" },
        { "fonts/IBMPlexSans-Light.ttf", bytes (VantroWebData::IBMPlexSansLight_ttf), VantroWebData::IBMPlexSansLight_ttfSize, "font/ttf" },
        { "fonts/IBMPlexSans-Medium.ttf", bytes (VantroWebData::IBMPlexSansMedium_ttf), VantroWebData::IBMPlexSansMedium_ttfSize, "font/ttf" },
    } };
}

constexpr std::uint64_t fnvOffsetBasis = 0xcbf29ce484222325ull;
constexpr std::uint64_t fnvPrime = 0x100000001b3ull;

inline std::uint64_t fnvStep (std::uint64_t h, unsigned char b) noexcept
{
    // One FNV-1a step: the byte is xored in first, then the result is multiplied.
    return (h ^ b) * fnvPrime; // unsigned arithmetic wraps modulo 2^64
}
} // namespace

const ResourceTable& getResourceTable()
{
    static const ResourceTable table = makeResourceTable();
    return table;
}

juce::String computeResourceVersion (const ResourceEntry* rows, std::size_t count)
{
    std::uint64_t h = fnvOffsetBasis;

    for (std::size_t i = 0; i < count; ++i)
    {
        const auto& row = rows[i];

        // Each row's data bytes go in before its path characters. A row with no data contributes
        // only its path, and the path's terminating zero is never hashed.
        if (row.size > 0 && row.data != nullptr)
            for (std::int32_t k = 0; k < row.size; ++k)
                h = fnvStep (h, row.data[k]);

        if (row.path != nullptr)
            for (const char* p = row.path; *p != '\0'; ++p)
                h = fnvStep (h, static_cast<unsigned char> (*p));
    }

    // Only the low 32 bits are kept, printed without padding: a hash whose low half is 0x00000abc
    // gives "abc".
    return juce::String::toHexString (static_cast<juce::int64> (h & 0xffffffffull));
}

juce::String computeResourceVersion()
{
    const auto& table = getResourceTable();
    return computeResourceVersion (table.data(), table.size());
}

juce::String getResourceVersion()
{
    static const juce::String version = computeResourceVersion();
    return version;
}
