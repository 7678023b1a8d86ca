/*
 * Checks how the processor saves and restores its state: the byte layout of a saved block, the
 * order bindings are written in, byte-identical round trips, refusal of damaged input, and how
 * accepted documents are read. Hand-built blobs come from blobFromText and stateDocument, so a
 * test can choose the root tag, a drive value, MidiLearn content and even a false length field.
 * StateTest adds save and restore wrappers plus a distinctive state whose values, bindings and
 * armed learn are all checked after a refused restore.
 */
#include "ProcessorFixture.h"

#include <cstring>

namespace
{
using Mapping = MidiLearnMap::Mapping;
using Mappings = std::vector<Mapping>;

// Wraps XML text in the framework's XML-in-memory-block form, with a chosen length field.
juce::MemoryBlock blobFromText (const juce::String& xml, int64_t lengthField = -1)
{
    // The length counts UTF-8 bytes, not characters, since it is taken with strlen after
    // conversion.
    const auto utf8 = xml.toUTF8();
    const auto n = (uint32_t) std::strlen (utf8);
    juce::MemoryBlock block;
    const uint32_t magic = 0x21324356;
    // A negative lengthField means the true byte count; otherwise it is cut to 32 bits, so
    // 0xfffffff0 is stored as given and reads as negative when taken as signed.
    const auto length = lengthField < 0 ? n : (uint32_t) lengthField;
    // Magic and length go in as raw 4-byte values in host byte order, then the text and one zero
    // byte, so the block is 9 bytes longer than the text.
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (utf8, n);
    block.append ("", 1);
    return block;
}

juce::String stateDocument (const juce::String& midiLearn, const juce::String& root = "VANTRO500",
                            const juce::String& driveValue = "7.5")
{
    // The space after the declaration matches the saved format; drive and mix always come first,
    // so accepted cases can check 7.5 and 40.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + root + ">"
           + "<PARAM id=\"drive\" value=\"" + driveValue + "\"/><PARAM id=\"mix\" value=\"40\"/>"
           + midiLearn + "</" + root + ">";
}

class StateTest : public ProcessorFixture
{
protected:
    juce::MemoryBlock save()
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void restore (const juce::MemoryBlock& block) { processor.setStateInformation (block.getData(), (int) block.getSize()); }

    // A distinctive state: non-default values, two bindings and an armed learn.
    void makeDistinctive()
    {
        setReal ("drive", -4.5f);
        setReal ("hf_freq", 11000.0f);
        // 0 turns the eq_in switch off, the opposite of its default.
        setReal ("eq_in", 0.0f);
        processor.midiLearnMap.assign (3, "mix");
        processor.midiLearnMap.assign (100, "lf_gain");
        processor.midiLearnMap.arm ("output");
    }

    void expectDistinctive()
    {
        EXPECT_NEAR (real ("drive"), -4.5f, 1e-4f);
        // A wider tolerance, since 11000 Hz on the skewed 3200..15000 range passes through a float
        // normalised value.
        EXPECT_NEAR (real ("hf_freq"), 11000.0f, 0.05f);
        EXPECT_EQ (real ("eq_in"), 0.0f);
        EXPECT_EQ (mappings(), (Mappings { { 3, "mix" }, { 100, "lf_gain" } }));
        EXPECT_TRUE (processor.midiLearnMap.learnArmed.load());
        EXPECT_EQ (processor.midiLearnMap.getLearnTarget(), "output");
    }
};
} // namespace

TEST_F (StateTest, ByteLayoutOfAFreshProcessor)
{
    const auto block = save();
    const auto* bytes = static_cast<const uint8_t*> (block.getData());
    // More than 9 bytes means the 8-byte header and trailing zero leave at least one byte of text.
    ASSERT_GT (block.getSize(), 9u);

    EXPECT_EQ (std::memcmp (bytes, "VC2!", 4), 0);
    uint32_t length = 0;
    std::memcpy (&length, bytes + 4, 4);
    // The length field excludes the 8 header bytes and the final zero; a 600-byte block carries
    // length 591.
    EXPECT_EQ (length, block.getSize() - 9);
    EXPECT_EQ (bytes[block.getSize() - 1], 0);

    const juce::String text (juce::CharPointer_UTF8 ((const char*) bytes + 8), (size_t) length);
    EXPECT_FALSE (text.containsChar ('\n'));
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <VANTRO500"));

    auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "VANTRO500");
    // 16 PARAM children in host order, then one MidiLearn element that is present and empty even
    // with no bindings.
    ASSERT_EQ (xml->getNumChildElements(), 17);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ (xml->getChildElement (i)->getTagName(), "PARAM");
    auto* midiLearn = xml->getChildElement (16);
    EXPECT_EQ (midiLearn->getTagName(), "MidiLearn");
    EXPECT_EQ (midiLearn->getNumChildElements(), 0);
}

TEST_F (StateTest, BindingsAreWrittenInCcOrderWithCcThenParam)
{
    processor.midiLearnMap.assign (64, "mix");
    // Bound after CC 64 yet expected first, since the save orders bindings by CC number.
    processor.midiLearnMap.assign (2, "drive");

    const auto block = save();
    const juce::String text (juce::CharPointer_UTF8 ((const char*) block.getData() + 8), block.getSize() - 9);
    EXPECT_TRUE (text.endsWith ("<MidiLearn><Map cc=\"2\" param=\"drive\"/><Map cc=\"64\" param=\"mix\"/></MidiLearn></VANTRO500>"))
        << text;
}

TEST_F (StateTest, SaveRestoreSaveIsByteIdentical)
{
    makeDistinctive();
    // A restore ends any learn, so the learn is cancelled before saving to compare like with like.
    processor.midiLearnMap.cancel();
    const auto first = save();

    Vantro500Processor other;
    other.setStateInformation (first.getData(), (int) first.getSize());
    juce::MemoryBlock second;
    other.getStateInformation (second);
    EXPECT_EQ (first, second);

    // A binding made after a restore survives the next round trip, with one MidiLearn element.
    other.midiLearnMap.assign (9, "sat");
    juce::MemoryBlock third;
    other.getStateInformation (third);
    restore (third);
    // The bindings restored from the first save are kept alongside the new CC 9 one.
    EXPECT_EQ (mappings(), (Mappings { { 3, "mix" }, { 9, "sat" }, { 100, "lf_gain" } }));
    EXPECT_EQ (save(), third);
    // Equal first and last positions of <MidiLearn mean the saved text holds a single such
    // element.
    EXPECT_EQ (juce::String (juce::CharPointer_UTF8 ((const char*) third.getData() + 8)).indexOf ("<MidiLearn"),
               juce::String (juce::CharPointer_UTF8 ((const char*) third.getData() + 8)).lastIndexOf ("<MidiLearn"));
}

TEST_F (StateTest, DamagedDataChangesNothing)
{
    const auto valid = blobFromText (stateDocument ("<MidiLearn><Map cc=\"1\" param=\"drive\"/></MidiLearn>"));

    // Copies the valid blob and replaces only its first four bytes, so only the magic check can
    // refuse it.
    auto withMagic = [&valid] (const char* magic)
    {
        auto b = valid;
        std::memcpy (b.getData(), magic, 4);
        return b;
    };

    struct Case { const char* what; juce::MemoryBlock data; };
    // Each blob fails a different check: size, magic, length field, XML parse, root tag, or a
    // drive value that is NaN or infinite.
    const Case cases[] = {
        { "empty", juce::MemoryBlock() },
        { "8 bytes", juce::MemoryBlock (valid.getData(), 8) },
        { "wrong magic", withMagic ("VC1!") },
        { "length 0", blobFromText (stateDocument (""), 0) },
        { "negative length", blobFromText (stateDocument (""), 0xfffffff0u) },
        { "not XML", blobFromText ("this is not xml at all") },
        { "truncated XML", blobFromText ("<VANTRO500><PARAM id=\"drive\" value=\"3\"/>") },
        { "wrong root", blobFromText (stateDocument ("", "OTHERPLUGIN")) },
        { "non-finite value", blobFromText (stateDocument ("", "VANTRO500", "nan")) },
        { "infinite value", blobFromText (stateDocument ("", "VANTRO500", "inf")) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeDistinctive();
        const auto before = save();

        restore (c.data);
        // A null pointer with size 0 must also be refused without any change.
        processor.setStateInformation (nullptr, 0);

        expectDistinctive();
        // Beyond the checked values, the whole saved state must match byte for byte.
        EXPECT_EQ (save(), before);
    }
}

TEST_F (StateTest, AcceptedDocuments)
{
    struct Case
    {
        const char* what;
        juce::MemoryBlock data;
        Mappings expected;
    };
    // Root and child tags match ignoring case, but attribute names do not; only the last MidiLearn
    // counts, a later duplicate CC or param wins, and param IDs are not checked against the
    // layout.
    const Case cases[] = {
        { "lower-case root", blobFromText (stateDocument ("<MidiLearn><Map cc=\"4\" param=\"sat\"/></MidiLearn>", "vantro500")),
          { { 4, "sat" } } },
        { "capitalised root", blobFromText (stateDocument ("<MidiLearn><Map cc=\"11\" param=\"hf_q\"/></MidiLearn>", "Vantro500")),
          { { 11, "hf_q" } } },
        { "no MidiLearn element", blobFromText (stateDocument ("")), {} },
        { "the later of two MidiLearn elements",
          blobFromText (stateDocument ("<MidiLearn><Map cc=\"1\" param=\"drive\"/></MidiLearn><MidiLearn><Map cc=\"2\" param=\"mix\"/></MidiLearn>")),
          { { 2, "mix" } } },
        { "tags matched ignoring case",
          blobFromText (stateDocument ("<midilearn><MAP cc=\"5\" param=\"sat\"/></midilearn>")), { { 5, "sat" } } },
        { "attribute names matched exactly",
          blobFromText (stateDocument ("<MidiLearn><Map CC=\"5\" param=\"sat\"/><Map cc=\"6\" Param=\"sat\"/></MidiLearn>")), {} },
        { "length field longer than the data: the bytes present are read",
          blobFromText (stateDocument ("<MidiLearn><Map cc=\"8\" param=\"hpf\"/></MidiLearn>"), 100000), { { 8, "hpf" } } },
        { "same cc twice: the later holds the slot",
          blobFromText (stateDocument ("<MidiLearn><Map cc=\"7\" param=\"drive\"/><Map cc=\"7\" param=\"mix\"/></MidiLearn>")),
          { { 7, "mix" } } },
        { "same param twice: the later cc only",
          blobFromText (stateDocument ("<MidiLearn><Map cc=\"7\" param=\"drive\"/><Map cc=\"9\" param=\"drive\"/></MidiLearn>")),
          { { 9, "drive" } } },
        { "unknown param is bound all the same",
          blobFromText (stateDocument ("<MidiLearn><Map cc=\"10\" param=\"wobble\"/></MidiLearn>")), { { 10, "wobble" } } },
        { "other children of MidiLearn are skipped",
          blobFromText (stateDocument ("<MidiLearn><Other cc=\"1\" param=\"drive\"/><Map cc=\"2\" param=\"drive\"/></MidiLearn>")),
          { { 2, "drive" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A binding and an armed learn before every restore; no expected list holds CC 120, so
        // each restore replaces all bindings rather than merging.
        processor.midiLearnMap.assign (120, "output");
        processor.midiLearnMap.arm ("hf_q");

        restore (c.data);

        EXPECT_EQ (mappings(), c.expected);
        EXPECT_NEAR (real ("drive"), 7.5f, 1e-5f);
        EXPECT_NEAR (real ("mix"), 40.0f, 1e-5f);
        // A restore always ends a learn in progress.
        EXPECT_FALSE (processor.midiLearnMap.learnArmed.load());
        EXPECT_EQ (processor.midiLearnMap.getLearnTarget(), "");

        // The next save holds exactly one MidiLearn element, last, under the declared root
        // whatever spelling the restored document used.
        auto xml = juce::AudioProcessor::getXmlFromBinary (save().getData(), (int) save().getSize());
        ASSERT_NE (xml, nullptr);
        EXPECT_EQ (xml->getTagName(), "VANTRO500");
        // The live state tree also takes the declared tag, not the spelling the document used.
        EXPECT_EQ (processor.apvts.state.getType().toString(), "VANTRO500");
        EXPECT_TRUE (xml->getChildElement (xml->getNumChildElements() - 1)->hasTagName ("MidiLearn"));
        int count = 0;
        for (auto* child : xml->getChildIterator())
            count += child->hasTagName ("MidiLearn") ? 1 : 0;
        EXPECT_EQ (count, 1);
    }
}

TEST_F (StateTest, CcTextsAreReadAsLeadingIntegers)
{
    struct Case { const char* map; Mappings expected; };
    // CC text is read as a leading base-10 integer: spaces and a sign are allowed, trailing text
    // is ignored, and no digits gives 0. Values outside 0..127, a missing cc, or an empty or
    // missing param drop the entry; -4294967295 is dropped rather than wrapped to 1 in 32 bits.
    const Case cases[] = {
        { "<Map cc=\"12abc\" param=\"drive\"/>", { { 12, "drive" } } },
        { "<Map cc=\"  33\" param=\"drive\"/>", { { 33, "drive" } } },
        { "<Map cc=\"+5\" param=\"drive\"/>", { { 5, "drive" } } },
        { "<Map cc=\"abc\" param=\"drive\"/>", { { 0, "drive" } } },
        { "<Map cc=\"\" param=\"drive\"/>", { { 0, "drive" } } },
        { "<Map cc=\"127\" param=\"drive\"/>", { { 127, "drive" } } },
        { "<Map cc=\"128\" param=\"drive\"/>", {} },
        { "<Map cc=\"-1\" param=\"drive\"/>", {} },
        { "<Map cc=\"99999999999999999999\" param=\"drive\"/>", {} },
        { "<Map cc=\"-4294967295\" param=\"drive\"/>", {} },
        { "<Map param=\"drive\"/>", {} },
        { "<Map cc=\"3\" param=\"\"/>", {} },
        { "<Map cc=\"3\"/>", {} },
    };

    for (const auto& c : cases)
    {
        restore (blobFromText (stateDocument (juce::String ("<MidiLearn>") + c.map + "</MidiLearn>")));
        EXPECT_EQ (mappings(), c.expected) << c.map;
    }
}

TEST_F (StateTest, ParametersWithoutAChildKeepTheirValueAndChildrenWithoutValueTakeTheDefault)
{
    setReal ("sat", 9.0f);
    setReal ("output", -12.0f);
    // sat has no PARAM child and keeps 9 dB; output's PARAM lacks a value and falls back to its 0
    // dB default; drive takes 2.
    restore (blobFromText ("<VANTRO500><PARAM id=\"output\"/><PARAM id=\"drive\" value=\"2\"/></VANTRO500>"));

    EXPECT_NEAR (real ("sat"), 9.0f, 1e-5f);
    EXPECT_NEAR (real ("output"), 0.0f, 1e-5f);
    EXPECT_NEAR (real ("drive"), 2.0f, 1e-5f);
}
