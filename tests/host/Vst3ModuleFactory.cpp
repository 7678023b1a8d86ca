/*
 * Reads a VST3 module's factory as a scanning host would. It opens the binary with dlopen, looks
 * up its three exports and calls ModuleEntry. It then reads the factory info and each class in
 * basic form, plus extended and 16-bit forms when the factory offers those interfaces, and finally
 * calls ModuleExit. Results go into the caller's Vst3FactoryInfo, and the return value is either
 * empty text or the first error met. The remaining helpers turn fixed-size SDK text arrays into
 * strings and move 16-byte class ids between byte and word forms, so tests can compare ids across
 * byte orders.
 */
#include "Vst3ModuleFactory.h"

// Only the SDK's interface headers: this file talks to the module as any host would.
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstring>
#include <dlfcn.h>

namespace
{
// Stops at the first NUL or at N, so a field that fills its whole array is not read past its end.
template <size_t N>
std::string text8 (const Steinberg::char8 (&chars)[N])
{
    return std::string (chars, strnlen (chars, N));
}

// Same bound as text8, for 16-bit text; the SDK characters are reinterpreted as char16_t without
// conversion.
template <size_t N>
std::u16string text16 (const Steinberg::char16 (&chars)[N])
{
    size_t length = 0;
    while (length < N && chars[length] != 0)
        ++length;
    return std::u16string (reinterpret_cast<const char16_t*> (chars), length);
}

// Copies the id bytes exactly as they lie in memory, keeping the platform's layout.
std::array<uint8_t, 16> bytesOf (const Steinberg::TUID cid)
{
    std::array<uint8_t, 16> bytes {};
    std::memcpy (bytes.data(), cid, bytes.size());
    return bytes;
}

// Releases an interface pointer when it goes out of scope.
template <typename Interface>
struct Released
{
    Interface* object = nullptr;
    // Runs at the end of its scope on every path, including the break out of the class loop.
    ~Released()
    {
        if (object != nullptr)
            object->release();
    }
};
} // namespace

std::string readVst3Factory (const std::string& modulePath, Vst3FactoryInfo& result)
{
    using namespace Steinberg;

    // RTLD_NOW resolves every symbol at load, so an unresolved symbol fails here and is reported
    // through dlerror.
    void* handle = dlopen (modulePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        return std::string ("dlopen failed: ") + dlerror();

    using EntryProc = bool (*) (void*);
    using ExitProc = bool (*)();
    auto moduleEntry = reinterpret_cast<EntryProc> (dlsym (handle, "ModuleEntry"));
    auto moduleExit = reinterpret_cast<ExitProc> (dlsym (handle, "ModuleExit"));
    auto getFactory = reinterpret_cast<GetFactoryProc> (dlsym (handle, "GetPluginFactory"));

    // A Linux VST3 module must export all three.
    if (moduleEntry == nullptr || moduleExit == nullptr || getFactory == nullptr)
        return "the module does not export ModuleEntry, ModuleExit and GetPluginFactory";

    // ModuleEntry receives the dlopen handle and must succeed before the factory is requested.
    if (! moduleEntry (handle))
        return "ModuleEntry returned false";

    // The inner scope ends before moduleExit, so every interface is released while the module is
    // still entered.
    std::string error;
    {
        Released<IPluginFactory> factory { getFactory() };
        if (factory.object == nullptr)
            error = "GetPluginFactory returned no factory";

        PFactoryInfo factoryInfo {};
        // error is tested first so that a null factory is never dereferenced.
        if (error.empty() && factory.object->getFactoryInfo (&factoryInfo) != kResultOk)
            error = "getFactoryInfo failed";

        if (error.empty())
        {
            result.vendor = text8 (factoryInfo.vendor);
            result.url = text8 (factoryInfo.url);
            result.email = text8 (factoryInfo.email);
            result.flags = factoryInfo.flags;

            // Both pointers start null; when a query fills nothing, the matching class forms are
            // skipped, and this is not an error.
            Released<IPluginFactory2> factory2;
            Released<IPluginFactory3> factory3;
            factory.object->queryInterface (IPluginFactory2::iid, reinterpret_cast<void**> (&factory2.object));
            factory.object->queryInterface (IPluginFactory3::iid, reinterpret_cast<void**> (&factory3.object));

            for (int32 i = 0; i < factory.object->countClasses(); ++i)
            {
                Vst3ClassInfo info;

                PClassInfo basic {};
                if (factory.object->getClassInfo (i, &basic) != kResultOk)
                {
                    // Classes read before the failure stay in result; the text names the index
                    // that failed.
                    error = "getClassInfo failed for class " + std::to_string (i);
                    break;
                }
                info.cid = bytesOf (basic.cid);
                info.cardinality = basic.cardinality;
                info.category = text8 (basic.category);
                info.name = text8 (basic.name);

                PClassInfo2 extended {};
                // A failed call leaves hasExtendedInfo false and does not set error.
                if (factory2.object != nullptr && factory2.object->getClassInfo2 (i, &extended) == kResultOk)
                {
                    info.hasExtendedInfo = true;
                    info.classFlags = extended.classFlags;
                    info.subCategories = text8 (extended.subCategories);
                    info.vendor = text8 (extended.vendor);
                    info.version = text8 (extended.version);
                    info.sdkVersion = text8 (extended.sdkVersion);
                }

                PClassInfoW wide {};
                if (factory3.object != nullptr && factory3.object->getClassInfoUnicode (i, &wide) == kResultOk)
                {
                    info.hasUnicodeInfo = true;
                    info.cidUnicode = bytesOf (wide.cid);
                    info.cardinalityUnicode = wide.cardinality;
                    info.categoryUnicode = text8 (wide.category);
                    info.nameUnicode = text16 (wide.name);
                    info.classFlagsUnicode = wide.classFlags;
                    info.subCategoriesUnicode = text8 (wide.subCategories);
                    info.vendorUnicode = text16 (wide.vendor);
                    info.versionUnicode = text16 (wide.version);
                    info.sdkVersionUnicode = text16 (wide.sdkVersion);
                }

                result.classes.push_back (std::move (info));
            }
        }
    }

    // Called whether or not an error occurred; its return value is ignored.
    moduleExit();
    return error;
}

// Worked example: words {0xABCDEF01, 0x1234ABCD, ...} give 01 EF CD AB, then 34 12 CD AB. Words 2
// and 3 follow byte by byte in big-endian order.
std::array<uint8_t, 16> comCompatibleBytes (const std::array<uint32_t, 4>& w)
{
    const auto byte = [] (uint32_t word, int shift) { return (uint8_t) ((word >> shift) & 0xffu); };
    return { byte (w[0], 0), byte (w[0], 8), byte (w[0], 16), byte (w[0], 24),
             byte (w[1], 16), byte (w[1], 24), byte (w[1], 0), byte (w[1], 8),
             byte (w[2], 24), byte (w[2], 16), byte (w[2], 8), byte (w[2], 0),
             byte (w[3], 24), byte (w[3], 16), byte (w[3], 8), byte (w[3], 0) };
}

std::array<uint32_t, 4> classIdWords (const std::array<uint8_t, 16>& cid)
{
    Steinberg::TUID tuid;
    std::memcpy (tuid, cid.data(), cid.size());
    // FUID::fromTUID reads the words back using this platform's layout, which undoes
    // platformClassIdBytes.
    const auto id = Steinberg::FUID::fromTUID (tuid);
    return { id.getLong1(), id.getLong2(), id.getLong3(), id.getLong4() };
}

std::array<uint8_t, 16> platformClassIdBytes (const std::array<uint32_t, 4>& w)
{
    const Steinberg::TUID tuid = INLINE_UID (w[0], w[1], w[2], w[3]);
    return bytesOf (tuid);
}

std::string bundledVst3SdkVersion()
{
    // The version text comes from the SDK's vsttypes.h, which is compiled into this file.
    return kVstVersionString;
}
