/*
 * Checks `isStateTextSafeToParse`, the test a saved state's text must pass before the framework's
 * XML parser reads it. `blockOf` builds a block in the layout the check reads: a four-byte magic,
 * a four-byte text length, the text, then one zero byte. `safe` wraps this for the table of
 * accepted and refused documents. Further tests cover four things: restoring a refused document
 * leaves parameters unapplied, only bytes the parser would reach are inspected, and every state
 * the processor writes passes and keeps its MIDI-learn ids through a round trip.
 */
#include "engine/StateTextCheck.h"
#include "engine/Vantro500Processor.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Both header words are appended in host byte order. The length counts the text only, not the
// trailing zero.
juce::MemoryBlock blockOf (const std::string& text)
{
    juce::MemoryBlock block;
    const uint32_t magic = 0x21324356, length = (uint32_t) text.size();
    block.append (&magic, 4);
    block.append (&length, 4);
    block.append (text.data(), text.size());
    // Appending one byte of the empty literal adds its terminator: the zero the parser stops at.
    block.append ("", 1);
    return block;
}

bool safe (const std::string& text)
{
    const auto block = blockOf (text);
    // The size passed covers the 8 header bytes, the text and the terminator, as a host would pass
    // the whole block.
    return isStateTextSafeToParse (block.getData(), (int) block.getSize());
}
} // namespace

TEST (StateTextCheck, RefusesTextTheParserWouldReadPast)
{
    struct Case { const char* what; std::string text; bool safe; };
    const Case cases[] = {
        { "plain document", "<VANTRO500><PARAM id=\"drive\" value=\"1\"/></VANTRO500>", true },
        { "the five named references", "<A b=\"&amp;&lt;&gt;&quot;&apos;&AMP;\"/>", true },
        { "numeric references", "<A b=\"&#1;&#65;&#x41;&#X10FFFF;\"/>", true },
        { "comment", "<A><!-- note --></A>", true },
        { "UTF-8 text", "<A b=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\x9b\"/>", true },
        { "hex reference cut off by the end", "<A>&#x", false },
        { "hex reference with digits cut off", "<A>&#x41", false },
        { "decimal reference without semicolon", "<A>&#65 </A>", false },
        { "empty numeric reference", "<A>&#;</A>", false },
        { "reference to character zero", "<A>&#0;</A>", false },
        { "reference beyond Unicode", "<A>&#x110000;</A>", false },
        { "overlong decimal reference", "<A>&#99999999999999999999;</A>", false },
        { "unknown entity that expands to markup", "<A>&<B/>;</A>", false },
        { "bare ampersand", "<A>fish & chips</A>", false },
        { "document type declaration", "<!DOCTYPE A SYSTEM \"/etc/passwd\"><A/>", false },
        { "lower-case doctype", "<!doctype A [<!ENTITY e \"<B/>\">]><A>&e;</A>", false },
        { "XML declaration at the start", "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <A/>", true },
        { "processing instruction inside content", "<A><?p?>text</A>", false },
        { "second XML declaration", "<?xml version=\"1.0\"?> <A><?xml version=\"1.0\"?></A>", false },
        { "UTF-8 lead byte at the end", "<A>\xf0", false },
        { "UTF-8 lead byte missing continuations", "<A>\xe2\x82</A>", false },
        { "stray continuation byte", "<A>\x80</A>", false },
        { "overlong form in a tag name", "<PAR\xc0\xb2 id=\"x\"/>", false },
        { "overlong three-byte form", "<A>\xe0\x80\xaf</A>", false },
        { "surrogate", "<A>\xed\xa0\x80</A>", false },
        { "beyond U+10FFFF", "<A>\xf4\x90\x80\x80</A>", false },
        { "highest code point", "<A>\xf4\x8f\xbf\xbf</A>", true },
    };

    // Streaming the case name into the failure message identifies which row failed.
    for (const auto& c : cases)
        EXPECT_EQ (safe (c.text), c.safe) << c.what;
}

TEST (StateTextCheck, RestoringTextThatWouldHangTheParserReturns)
{
    // Found by fuzzing: the framework's parser loops for ever on this document.
    Vantro500Processor processor;
    // The processing instruction inside content is a refused case in the table above. Restoring
    // must therefore return without parsing, so the PARAM's value of 5 is never applied and drive
    // reads 0.
    const auto block = blockOf ("<VANTRO500><?p?>text<PARAM id=\"drive\" value=\"5\"/></VANTRO500>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    EXPECT_EQ (processor.apvts.getRawParameterValue ("drive")->load(), 0.0f);
}

TEST (StateTextCheck, LooksOnlyAtTheBytesTheParserReads)
{
    // The parser stops at the first zero byte and at the length field: damage past
    // either is never read.
    auto block = blockOf (std::string ("<A/>") + '\0' + "&#x");
    // The zero after `<A/>` ends what the parser reads, so the cut-off reference behind it is not
    // inspected.
    EXPECT_TRUE (isStateTextSafeToParse (block.getData(), (int) block.getSize()));

    block = blockOf ("<A/>&#x");
    const uint32_t shorter = 4;
    // Offset 4 is the length field. Setting it to 4 leaves only `<A/>` inside the stated length.
    std::memcpy (static_cast<char*> (block.getData()) + 4, &shorter, 4);
    EXPECT_TRUE (isStateTextSafeToParse (block.getData(), (int) block.getSize()));

    // The parser would read up to the end of the data, the length field notwithstanding.
    block = blockOf ("<A>&#x");
    const uint32_t longer = 100000;
    std::memcpy (static_cast<char*> (block.getData()) + 4, &longer, 4);
    // Dropping the final zero byte while claiming 100000 bytes means the parser would run to the
    // end of the data. It would then reach the unfinished `&#x`, so the check must refuse.
    EXPECT_FALSE (isStateTextSafeToParse (block.getData(), (int) block.getSize() - 1));

    // Blocks the parser never sees are not its concern.
    EXPECT_TRUE (isStateTextSafeToParse (nullptr, 0));
    EXPECT_TRUE (isStateTextSafeToParse ("VC2!", 4));
}

TEST (StateTextCheck, EverythingOurSaveWritesPasses)
{
    // Bindings may carry any id the page sent: markup characters, control characters and
    // non-ASCII text are escaped by the writer and must survive the round trip.
    Vantro500Processor processor;
    // Four ids: markup characters and both quote kinds, control characters 1 and 31, multi-byte
    // UTF-8 up to four bytes, and leading and trailing spaces.
    const juce::String ids[] = {
        "a&b<c>\"quoted\" 'single'",
        juce::String::charToString (1) + "ctl" + juce::String::charToString (31),
        juce::CharPointer_UTF8 ("\xc3\xa9t\xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\x9b"),
        "  spaced  ",
    };
    for (int i = 0; i < 4; ++i)
        processor.midiLearnMap.assign (10 + i, ids[i]);

    juce::MemoryBlock block;
    processor.getStateInformation (block);
    EXPECT_TRUE (isStateTextSafeToParse (block.getData(), (int) block.getSize()));

    Vantro500Processor restored;
    restored.setStateInformation (block.getData(), (int) block.getSize());
    const auto mappings = restored.midiLearnMap.getMappings();
    // Index i is expected to hold the id bound to CC 10+i, compared exactly. Any change from
    // escaping, trimming or re-encoding fails.
    ASSERT_EQ (mappings.size(), 4u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (mappings[(size_t) i].second, ids[i]);
}
