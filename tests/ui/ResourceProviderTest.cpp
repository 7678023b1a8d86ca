// The resource provider: which requested paths name which row, the content version in
// the page's script references, and the landed page served as it is.

#include "ui/ResourceProvider.h"

#include <gtest/gtest.h>

using namespace osk::ui;

namespace
{
// Finds a table row by exact path with a linear scan, returning the first match, or nullptr so
// callers can assert that an expected row exists.
const ResourceEntry* row (const char* path)
{
    for (const auto& entry : getResourceTable())
        if (juce::String (entry.path) == path)
            return &entry;

    return nullptr;
}

// Copies entry.size bytes starting at entry.data, giving the value a served answer's data vector
// must equal.
std::vector<std::byte> bytesOf (const ResourceEntry& entry)
{
    const auto* first = reinterpret_cast<const std::byte*> (entry.data);
    return { first, first + entry.size };
}

// Builds the string with an explicit length, so the whole vector is kept, including any zero bytes
// and with no terminator needed.
std::string textOf (const std::vector<std::byte>& bytes)
{
    return { reinterpret_cast<const char*> (bytes.data()), bytes.size() };
}
} // namespace

TEST (ResourceProvider, RequestedPathsNameTheTableRowsExactly)
{
    // A null servedRow means no answer is expected for that request.
    struct Case { const char* requested; const char* servedRow; };

    // The rules shown: any number of leading slashes is dropped, everything from the first '?' is
    // ignored, and an empty path means index.html. Matching is case-sensitive, with no
    // percent-decoding, no dot-segment resolution and no trimming of spaces or backslashes, and a
    // trailing slash fails.
    const Case cases[] = {
        { "/",                                   "index.html" },
        { "",                                    "index.html" },
        { "/?v=1",                               "index.html" },
        { "?",                                   "index.html" },
        { "//index.html",                        "index.html" },
        { "///index.html?v=0",                   "index.html" },
        { "/index.html?v=deadbeef",              "index.html" },
        { "/index.html?v=",                      "index.html" },
        { "index.html",                          "index.html" },
        { "/vendor/three.module.js?v=1",         "vendor/three.module.js" },
        { "/vendor/OrbitControls.js",            "vendor/OrbitControls.js" },
        { "/vendor/RoomEnvironment.js?x?y",      "vendor/RoomEnvironment.js" },
        { "/vendor/RoundedBoxGeometry.js",       "vendor/RoundedBoxGeometry.js" },
        { "/fonts/IBMPlexSans-Light.ttf",        "fonts/IBMPlexSans-Light.ttf" },
        { "/fonts/IBMPlexSans-Medium.ttf",       "fonts/IBMPlexSans-Medium.ttf" },
        { "/fonts/IBMPlexMono-Regular.ttf",      "fonts/IBMPlexMono-Regular.ttf" },
        { "/fonts/IBMPlexMono-Medium.ttf",       "fonts/IBMPlexMono-Medium.ttf" },
        { "/Index.html",                         nullptr },
        { "/INDEX.HTML",                         nullptr },
        { "/vendor/../index.html",               nullptr },
        { "/./index.html",                       nullptr },
        { "/vendor/three.module.js/",            nullptr },
        { "/index.html/",                        nullptr },
        { "/fonts/IBMPlexSans%2DLight.ttf",      nullptr },
        { "/%69ndex.html",                       nullptr },
        { "\\index.html",                        nullptr },
        { " /index.html",                        nullptr },
        { "/favicon.ico",                        nullptr },
        { "/vendor/",                            nullptr },
        { "/three.module.js",                    nullptr },
    };

    for (const auto& c : cases)
    {
        // Names the failing request in gtest's output, since one loop covers every case.
        SCOPED_TRACE (c.requested);
        const auto served = serveResource (c.requested);

        if (c.servedRow == nullptr)
        {
            EXPECT_FALSE (served.has_value());
            continue;
        }

        ASSERT_TRUE (served.has_value());
        const auto* expected = row (c.servedRow);
        ASSERT_NE (expected, nullptr);
        EXPECT_EQ (served->mimeType, expected->mimeType);

        // The page's served bytes may carry the content version in its script references, so only
        // the other rows are compared with their raw table bytes.
        if (juce::String (c.servedRow) != "index.html")
        {
            EXPECT_TRUE (served->data == bytesOf (*expected));
        }
    }

    // Pins the MIME strings themselves, which the loop only compared with the table.
    EXPECT_EQ (serveResource ("/vendor/three.module.js?v=1")->mimeType, "text/javascript");
    EXPECT_EQ (serveResource ("/fonts/IBMPlexSans-Light.ttf")->mimeType, "font/ttf");
    EXPECT_EQ (serveResource ("/")->mimeType, "text/html");
}

TEST (ResourceProvider, TheLandedPageIsServedByteForByte)
{
    const auto* page = row ("index.html");
    ASSERT_NE (page, nullptr);
    // A non-empty page keeps the byte comparison below meaningful.
    ASSERT_GT (page->size, 0);

    // The appended version query must still resolve to index.html and must not alter the body.
    const auto served = serveResource ("/index.html?v=" + getResourceVersion());
    ASSERT_TRUE (served.has_value());
    EXPECT_EQ (served->data.size(), (size_t) page->size);
    EXPECT_TRUE (served->data == bytesOf (*page)) << "the page holds no double-quoted .js reference, so nothing may change";

    // Each answer is a copy of its own.
    auto second = serveResource ("/");
    ASSERT_TRUE (second.has_value());
    EXPECT_TRUE (second->data == served->data);
    // Distinct buffer addresses show that each call returns its own vector, not a view into shared
    // storage.
    EXPECT_NE (second->data.data(), served->data.data());
}

TEST (ResourceProvider, TheContentVersionFollowsEveryDoubleQuotedScriptPathOfThePageOnly)
{
    struct Case { const char* page; const char* served; };

    // Only a lowercase ".js" followed directly by a double quote gains "?v=1f2e". Single quotes,
    // other extensions, uppercase, an existing query and an empty page are left untouched, and
    // non-ASCII text around a match passes through.
    const Case cases[] = {
        { R"(<script src="a.js"></script>)",           R"(<script src="a.js?v=1f2e"></script>)" },
        { R"(<script src="lib/a.min.js">)",            R"(<script src="lib/a.min.js?v=1f2e">)" },
        { R"(import "./x.js"; import "./y.js";)",      R"(import "./x.js?v=1f2e"; import "./y.js?v=1f2e";)" },
        { R"("a.js""b.js")",                           R"("a.js?v=1f2e""b.js?v=1f2e")" },
        { R"(<script src="A.JS">)",                    R"(<script src="A.JS">)" },
        { R"(<script src="a.Js">)",                    R"(<script src="a.Js">)" },
        { R"(import './a.js';)",                       R"(import './a.js';)" },
        { R"(<link href="data.json">)",                R"(<link href="data.json">)" },
        { R"(<script src="m.mjs">)",                   R"(<script src="m.mjs">)" },
        { R"(<script src="a.js?v=0">)",                R"(<script src="a.js?v=0">)" },
        { R"(<p>é ".js" ü</p>)",                       R"(<p>é ".js?v=1f2e" ü</p>)" },
        { "",                                          "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.page);
        // The length comes from strlen, so each row covers the text without its terminator.
        const auto length = (std::int32_t) std::strlen (c.page);
        const auto* bytes = reinterpret_cast<const unsigned char*> (c.page);
        // Both rows hold the same bytes and index.html comes second, so any rewriting depends on
        // the row's name, not on its content or position.
        const ResourceEntry rows[] = {
            { "other.html", bytes, length, "text/html" },
            { "index.html", bytes, length, "text/html" },
        };

        // "/" resolves to index.html, as the first test showed.
        const auto page = serveResourceFrom (rows, 2, "1f2e", "/");
        ASSERT_TRUE (page.has_value());
        EXPECT_EQ (textOf (page->data), std::string (c.served));
        EXPECT_EQ (page->mimeType, "text/html");

        // Any other row is served as it is.
        const auto other = serveResourceFrom (rows, 2, "1f2e", "/other.html");
        ASSERT_TRUE (other.has_value());
        EXPECT_EQ (textOf (other->data), std::string (c.page));
    }
}

TEST (ResourceProvider, TheFirstMatchingRowWins)
{
    // Two rows share "a.bin", with different sizes and MIME types, so the answer shows which one
    // was picked.
    const unsigned char first[] = { 1, 2 }, second[] = { 3 };
    const ResourceEntry rows[] = {
        { "a.bin", first, 2, "application/one" },
        { "a.bin", second, 1, "application/two" },
        { "empty.bin", nullptr, 0, "application/empty" },
    };

    // The version string only matters for the page, so "0" has no effect on these rows.
    const auto served = serveResourceFrom (rows, 3, "0", "/a.bin");
    ASSERT_TRUE (served.has_value());
    EXPECT_EQ (served->mimeType, "application/one");
    EXPECT_EQ (served->data.size(), 2u);

    const auto empty = serveResourceFrom (rows, 3, "0", "/empty.bin");
    ASSERT_TRUE (empty.has_value());
    EXPECT_TRUE (empty->data.empty());
}
