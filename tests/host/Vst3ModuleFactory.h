#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// What a VST3 module's factory tells a scanning host, read straight from the module
// through its exported entry points, the way a host's scanner does it.
struct Vst3ClassInfo
{
    // Basic form.
    std::array<uint8_t, 16> cid {};
    int32_t cardinality = 0;
    std::string category;
    std::string name;

    // Extended form.
    bool hasExtendedInfo = false;
    uint32_t classFlags = 0;
    std::string subCategories;
    std::string vendor;
    std::string version;
    std::string sdkVersion;

    // 16-bit text form.
    bool hasUnicodeInfo = false;
    std::array<uint8_t, 16> cidUnicode {};
    int32_t cardinalityUnicode = 0;
    std::string categoryUnicode;
    std::u16string nameUnicode;
    uint32_t classFlagsUnicode = 0;
    std::string subCategoriesUnicode;
    std::u16string vendorUnicode;
    std::u16string versionUnicode;
    std::u16string sdkVersionUnicode;
};

struct Vst3FactoryInfo
{
    std::string vendor;
    std::string url;
    std::string email;
    int32_t flags = 0;
    std::vector<Vst3ClassInfo> classes;
};

// Loads the module binary, enters it (ModuleEntry), reads its factory and leaves it
// (ModuleExit). Returns an empty text on success, otherwise what went wrong. The module
// stays loaded for the rest of the process: a host keeps it too, and unloading a module
// whose framework may still own threads is not worth the risk in a test.
std::string readVst3Factory (const std::string& modulePath, Vst3FactoryInfo& result);

// The version text of the SDK that the framework bundles, which its wrapper reports as
// each class's SDK version.
std::string bundledVst3SdkVersion();

// The class id in the SDK's COM-compatible (Windows) byte order, built from the four
// 32-bit words the id is made of. On Linux the SDK lays the words out big-endian in
// memory instead, so the bytes a host sees differ while the id is the same.
std::array<uint8_t, 16> comCompatibleBytes (const std::array<uint32_t, 4>& words);

// The four words of a class id as the SDK reads them back on this platform.
std::array<uint32_t, 4> classIdWords (const std::array<uint8_t, 16>& cid);

// The in-memory bytes the SDK's inline-id macro gives these four words on this platform.
std::array<uint8_t, 16> platformClassIdBytes (const std::array<uint32_t, 4>& words);
