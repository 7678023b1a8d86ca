/*
 * Checks the generated resource table against the page build folder named by VANTRO500_WEB_DIST,
 * and checks the version text computeResourceVersion derives from the table. The first tests
 * compare each row's path, MIME type and bytes with the files on disk, and look into the page and
 * the three add-ons for the import forms they use. The version tests pin known values, compare
 * with the plain per-byte arithmetic, show that a changed byte, path or row order moves the
 * version, and that getResourceVersion keeps one string.
 */
#include "web/ResourceTable.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <string>
#include <vector>

#ifndef VANTRO500_WEB_DIST
#error "VANTRO500_WEB_DIST must name the built page folder"
#endif

namespace
{
struct ExpectedRow
{
    const char* path;
    const char* mimeType;
};

// The order is part of what is checked: row 0 is the page and rows 2 to 4 the add-ons, which later
// tests index directly.
const ExpectedRow expectedRows[] = {
    { "index.html", "text/html" },
    { "vendor/three.module.js", "text/javascript" },
    { "vendor/OrbitControls.js", "text/javascript" },
    { "vendor/RoomEnvironment.js", "text/javascript" },
    { "vendor/RoundedBoxGeometry.js", "text/javascript" },
    { "fonts/IBMPlexMono-Regular.ttf", "font/ttf" },
    { "fonts/IBMPlexMono-Medium.ttf", "font/ttf" },
    { "fonts/IBMPlexSans-Light.ttf", "font/ttf" },
    { "fonts/IBMPlexSans-Medium.ttf", "font/ttf" },
};

// The entry points into data without copying, so data must outlive it; the MIME type does not
// enter the version, as the reference arithmetic below leaves it out.
ResourceEntry rowOf (const std::string& data, const char* path)
{
    return { path, reinterpret_cast<const unsigned char*> (data.data()), static_cast<std::int32_t> (data.size()), "text/plain" };
}
} // namespace

TEST (ResourceTable, HoldsTheNineServedFilesInOrderWithTheirBuiltBytes)
{
    const auto& table = getResourceTable();
    // Checked first, so the loop below never indexes expectedRows past its end.
    ASSERT_EQ (table.size(), std::size (expectedRows));

    const juce::File dist (VANTRO500_WEB_DIST);

    for (size_t i = 0; i < table.size(); ++i)
    {
        SCOPED_TRACE (expectedRows[i].path);
        const auto& row = table[i];
        EXPECT_STREQ (row.path, expectedRows[i].path);
        EXPECT_STREQ (row.mimeType, expectedRows[i].mimeType);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (dist.getChildFile (row.path).loadFileAsData (onDisk));
        ASSERT_GT (onDisk.getSize(), 0u) << "the page build left an empty file";
        ASSERT_EQ (static_cast<size_t> (row.size), onDisk.getSize());
        EXPECT_EQ (0, std::memcmp (row.data, onDisk.getData(), onDisk.getSize()));
    }
}

TEST (ResourceTable, PageLoadsThreeByRelativeSingleQuotedPaths)
{
    const auto& page = getResourceTable()[0];
    const std::string html (reinterpret_cast<const char*> (page.data), static_cast<size_t> (page.size));

    for (const char* path : { "'./vendor/three.module.js'", "'./vendor/OrbitControls.js'",
                              "'./vendor/RoomEnvironment.js'", "'./vendor/RoundedBoxGeometry.js'" })
        EXPECT_NE (html.find (path), std::string::npos) << path;

    // Double-quoted script paths would be rewritten with a version by the provider.
    EXPECT_EQ (html.find (".js\""), std::string::npos);

    // Rows 2, 3 and 4 are the add-ons; each must import three by the relative path, never by the
    // bare name 'three'.
    for (size_t i = 2; i <= 4; ++i)
    {
        const auto& addon = getResourceTable()[i];
        const std::string text (reinterpret_cast<const char*> (addon.data), static_cast<size_t> (addon.size));
        EXPECT_NE (text.find ("from './three.module.js'"), std::string::npos) << addon.path;
        EXPECT_EQ (text.find ("from 'three'"), std::string::npos) << addon.path;
    }
}

TEST (ResourceVersion, KnownValues)
{
    const std::string abc = "abc";
    const ResourceEntry one[] = { rowOf (abc, "a") };

    // An empty table gives the starting value of the arithmetic itself.
    EXPECT_EQ (computeResourceVersion (nullptr, 0), "84222325");
    EXPECT_EQ (computeResourceVersion (one, 1), "ee071c5e");

    // A row without bytes contributes only its path; nothing separates rows, so
    // "abc" + "a" equals one row of data "abca" with an empty path.
    const std::string abca = "abca";
    const ResourceEntry joined[] = { rowOf (abca, "") };
    EXPECT_EQ (computeResourceVersion (joined, 1), "ee071c5e");
    const std::string empty;
    const ResourceEntry pathsOnly[] = { rowOf (empty, "ab"), rowOf (empty, "ca") };
    EXPECT_EQ (computeResourceVersion (pathsOnly, 2), "ee071c5e");
}

TEST (ResourceVersion, IsNotPaddedWithLeadingZeros)
{
    // Paths long enough to mix the top nibble: about one in sixteen versions then
    // starts with a zero nibble. Each text is checked against the plain arithmetic.
    const auto reference = [] (const std::string& path)
    {
        // The same per-byte arithmetic the version uses, over the path alone, since these rows
        // have no data.
        juce::uint32 h = 0x84222325u;
        for (char c : path)
            h = (h ^ static_cast<unsigned char> (c)) * 435u;
        return h;
    };

    int shortOnes = 0;

    for (int i = 0; i < 400; ++i)
    {
        const auto path = "vendor/x" + std::to_string (i) + ".js";
        const ResourceEntry row[] = { { path.c_str(), nullptr, 0, "" } };
        const auto version = computeResourceVersion (row, 1);
        const auto h = reference (path);

        // toHexString writes no leading zeros, so a hash below 0x10000000 has fewer than eight
        // digits: 0x0abc1234 becomes "abc1234".
        EXPECT_EQ (version, juce::String::toHexString (static_cast<juce::int64> (h))) << path;
        EXPECT_TRUE (version.containsOnly ("0123456789abcdef"));
        EXPECT_TRUE (version.length() == 8 || (h >> 28) == 0);

        if (version.length() < 8)
        {
            ++shortOnes;
            EXPECT_NE (version[0], '0') << path;
        }
    }

    EXPECT_GT (shortOnes, 0);
}

TEST (ResourceVersion, ChangesWithAnyByteCharacterOrOrder)
{
    const auto& table = getResourceTable();
    const auto served = computeResourceVersion (table.data(), table.size());

    // Flip one byte in each resource (first, middle, last) through a copy of its data.
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        // For a one-byte resource all three offsets are 0; flipping the low bit changes a byte
        // whatever its value.
        for (auto at : { 0, row.size / 2, row.size - 1 })
        {
            std::vector<unsigned char> copy (row.data, row.data + row.size);
            copy[static_cast<size_t> (at)] ^= 0x01;
            auto rows = table;
            rows[i].data = copy.data();
            EXPECT_NE (computeResourceVersion (rows.data(), rows.size()), served) << row.path << " @ " << at;
        }

        std::string path (row.path);
        // Setting the last character to 'x', or to 'y' when it already is 'x', always gives a
        // different path.
        path.back() = path.back() == 'x' ? 'y' : 'x';
        auto rows = table;
        rows[i].path = path.c_str();
        EXPECT_NE (computeResourceVersion (rows.data(), rows.size()), served) << row.path;
    }

    auto swapped = table;
    // Rows 2 and 3 are different files, so swapping them changes only the order.
    std::swap (swapped[2], swapped[3]);
    EXPECT_NE (computeResourceVersion (swapped.data(), swapped.size()), served);
}

TEST (ResourceVersion, IsComputedOnceAndShared)
{
    const auto first = getResourceVersion();
    const auto& table = getResourceTable();

    EXPECT_EQ (first, computeResourceVersion (table.data(), table.size()));
    EXPECT_EQ (first, computeResourceVersion());

    // The kept text is handed out as a shared copy: the same buffer every time,
    // where a fresh computation would build a new string.
    const auto second = getResourceVersion();
    EXPECT_EQ (first.getCharPointer().getAddress(), second.getCharPointer().getAddress());
    EXPECT_NE (first.getCharPointer().getAddress(), computeResourceVersion().getCharPointer().getAddress());
    // The table is one object, the same reference on every call.
    EXPECT_EQ (&getResourceTable(), &table);
}
