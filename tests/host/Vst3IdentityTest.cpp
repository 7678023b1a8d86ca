/*
 * Checks the built module's identity the way a host meets it. It checks three things: the
 * description the framework's VST3 scanner builds, the raw factory answers that readVst3Factory
 * reads through the module's exports, and the buses and MIDI abilities of a created instance. Each
 * class id is checked three ways: as the four words the SDK reads back, as the bytes the SDK's
 * inline-id macro lays out on this platform, and in COM byte order. A byte-order slip in any one
 * of these forms makes the test fail. The tests share no state.
 */
#include "HostTestEnvironment.h"
#include "HostedPlugin.h"
#include "Vst3ModuleFactory.h"

#include <gtest/gtest.h>

#include <algorithm>

// What a host learns about the module before it creates anything: the description the
// framework's VST3 scanning builds, and the factory's own answers read through the
// module's exports.

namespace
{
const juce::String productName ("OSK VANTRO 500");
const juce::String company ("OSK Audio Engineering");

// Only the second word differs between the two classes. The third and fourth words carry the codes
// whose COM-order bytes are compared as text further down.
std::array<uint32_t, 4> expectedWords (uint32_t secondWord)
{
    return { 0xABCDEF01u, secondWord, 0x4F736B61u /* "Oska" */, 0x56353030u /* "V500" */ };
}
} // namespace

TEST (Vst3Identity, ScannedDescriptionNamesTheEffect)
{
    const auto found = HostedPlugin::describeBundle();
    // Exactly one description is required; stopping here keeps found[0] from being read when the
    // scan found none.
    ASSERT_EQ (found.size(), 1);
    const auto& d = *found[0];

    EXPECT_EQ (d.pluginFormatName, "VST3");
    EXPECT_EQ (d.name, productName);
    EXPECT_EQ (d.descriptiveName, productName);
    EXPECT_EQ (d.manufacturerName, company);
    EXPECT_TRUE (d.category.contains ("Fx")) << d.category;
    EXPECT_EQ (d.version, "0.1.0");
    EXPECT_FALSE (d.isInstrument);
    EXPECT_EQ (d.numInputChannels, 2);
    EXPECT_EQ (d.numOutputChannels, 2);
    // Compared as juce::File objects rather than raw text, so both sides go through the
    // framework's own path handling.
    EXPECT_EQ (juce::File (d.fileOrIdentifier), HostTestEnvironment::bundle());
}

TEST (Vst3Identity, FactoryAnswersAsAScannerReadsIt)
{
    Vst3FactoryInfo factory;
    const auto error = readVst3Factory (HostTestEnvironment::moduleBinary().getFullPathName().toStdString(), factory);
    // An empty text means success; stopping otherwise keeps the checks from reading a partly
    // filled Vst3FactoryInfo.
    ASSERT_EQ (error, "");

    EXPECT_EQ (factory.vendor, company.toStdString());
    EXPECT_EQ (factory.url, "");
    EXPECT_EQ (factory.email, "");
    EXPECT_EQ (factory.flags, 16) << "the SDK's Unicode flag";

    struct ExpectedClass
    {
        const char* category;
        uint32_t secondWord;
        std::array<uint8_t, 8> comPrefix; // the first eight bytes in the SDK's COM byte order
    };
    // Worked example for the first class: word 0 in little-endian order gives 01 EF CD AB. Word 1,
    // 0x9182FAEB, goes in as its high half and then its low half, each little-endian, giving 82 91
    // EB FA.
    const ExpectedClass expected[] = {
        { "Audio Module Class", 0x9182FAEBu, { 0x01, 0xEF, 0xCD, 0xAB, 0x82, 0x91, 0xEB, 0xFA } },
        { "Component Controller Class", 0x1234ABCDu, { 0x01, 0xEF, 0xCD, 0xAB, 0x34, 0x12, 0xCD, 0xAB } },
    };

    // Classes are matched by index, so the factory must list the audio module before the
    // controller.
    ASSERT_EQ (factory.classes.size(), std::size (expected));

    for (size_t i = 0; i < std::size (expected); ++i)
    {
        SCOPED_TRACE (expected[i].category);
        const auto& c = factory.classes[i];

        // The id: four words whatever the platform's byte order, and in COM order the
        // bytes the Windows form gives, ending in the manufacturer and plug-in codes.
        EXPECT_EQ (classIdWords (c.cid), expectedWords (expected[i].secondWord));
        // The id must be exactly what the SDK macro produces from the same words on this platform.
        EXPECT_EQ (c.cid, platformClassIdBytes (expectedWords (expected[i].secondWord)));
        const auto com = comCompatibleBytes (classIdWords (c.cid));
        EXPECT_TRUE (std::equal (expected[i].comPrefix.begin(), expected[i].comPrefix.end(), com.begin()));
        // In COM order the last eight bytes are words 2 and 3 in big-endian order.
        EXPECT_EQ (std::string (com.begin() + 8, com.end()), "OskaV500");

        EXPECT_EQ (c.category, expected[i].category);
        EXPECT_EQ (c.name, productName.toStdString());
        EXPECT_EQ (c.cardinality, 0x7FFFFFFF) << "many instances";

        ASSERT_TRUE (c.hasExtendedInfo);
        EXPECT_EQ (c.classFlags, 0u) << "neither distributable nor simple mode";
        EXPECT_EQ (c.subCategories, "Fx");
        EXPECT_EQ (c.vendor, company.toStdString());
        EXPECT_EQ (c.version, "0.1.0");
        // This tracks the SDK the framework bundles instead of a fixed text, so a framework update
        // does not break it.
        EXPECT_EQ (c.sdkVersion, bundledVst3SdkVersion());

        ASSERT_TRUE (c.hasUnicodeInfo);
        // The 16-bit form must repeat the basic form's id, cardinality and category unchanged.
        EXPECT_EQ (c.cidUnicode, c.cid);
        EXPECT_EQ (c.cardinalityUnicode, c.cardinality);
        EXPECT_EQ (c.categoryUnicode, c.category);
        EXPECT_EQ (c.nameUnicode, u"OSK VANTRO 500");
        EXPECT_EQ (c.classFlagsUnicode, 0u);
        EXPECT_EQ (c.subCategoriesUnicode, "Fx");
        EXPECT_EQ (c.vendorUnicode, u"OSK Audio Engineering");
        EXPECT_EQ (c.versionUnicode, u"0.1.0");
    }
}

TEST (Vst3Identity, InstanceOffersStereoBusesAndMidiInputOnly)
{
    juce::String error;
    auto plugin = HostedPlugin::create (error);
    ASSERT_NE (plugin, nullptr) << error;

    EXPECT_EQ (plugin->getName(), productName);
    ASSERT_EQ (plugin->getBusCount (true), 1);
    ASSERT_EQ (plugin->getBusCount (false), 1);
    EXPECT_EQ (plugin->getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (plugin->getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (plugin->getBus (true, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (plugin->getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (plugin->acceptsMidi()) << "an event input bus";
    EXPECT_FALSE (plugin->producesMidi()) << "no event output bus";

    // Resources are released before the unique_ptr destroys the instance.
    plugin->releaseResources();
}
