/*
 * Tests the helper's own JSON code. parseJson turns text into an optional value whose getString,
 * getNumber and getBool give a fallback for missing or mistyped members. jsonQuoted turns a UTF-8
 * string into a quoted JSON string. Messages written by juce::JSON must parse here, and text
 * quoted here must read back unchanged through juce::JSON, so the two sides are checked against
 * each other.
 */
#include "webview/helper/HelperJson.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace osk::web::helper;

namespace
{
    std::string utf8 (const juce::String& s)   { return s.toStdString(); }
}

TEST (HelperJson, ReadsTheMessagesTheComponentWrites)
{
    auto* object = new juce::DynamicObject();
    juce::var message (object);
    object->setProperty ("type", "eval");
    // 2^53 − 1, the largest integer a double holds exactly, so the id must come back as the same
    // number without rounding.
    object->setProperty ("id", (juce::int64) 9007199254740991LL);
    object->setProperty ("ratio", -0.125);
    object->setProperty ("flag", true);
    // Mixes a quote, a backslash, newline, tab, carriage return, a bell byte, four-, two- and
    // three-byte UTF-8 characters and a slash, all of which the framework may escape.
    object->setProperty ("script", juce::String::fromUTF8 ("a\"b\\c\nd\te\r\a \xf0\x9f\x8e\x9b \xc3\xa9 \xe2\x80\xa8 /"));

    const auto parsed = parseJson (utf8 (juce::JSON::toString (message, true)));
    ASSERT_TRUE (parsed.has_value());

    EXPECT_EQ (parsed->getString ("type"), "eval");
    EXPECT_EQ (parsed->getNumber ("id"), 9007199254740991.0);
    EXPECT_EQ (parsed->getNumber ("ratio"), -0.125);
    EXPECT_TRUE (parsed->getBool ("flag"));
    // The framework writes non-ASCII as \u escapes, astral characters as surrogate pairs.
    EXPECT_EQ (parsed->getString ("script"), "a\"b\\c\nd\te\r\a \xf0\x9f\x8e\x9b \xc3\xa9 \xe2\x80\xa8 /");
}

TEST (HelperJson, ParsesValidAndRejectsInvalidText)
{
    struct Case { const char* text; bool valid; };

    // The rejected forms follow strict JSON: no trailing commas, leading zeros, bare or dangling
    // decimal points or exponents, raw control characters, unknown or short escapes, trailing
    // text, or empty input.
    const Case cases[] = {
        { "{}", true },
        { " [1, -2.5e3, 0, -0, 1E+2, true, false, null, \"s\", {\"a\": []}] ", true },
        { "\"\\u00e9\\u0041\\/\"", true },
        { "{\"a\":1,}", false },
        { "[1,]", false },
        { "01", false },
        { "1.", false },
        { ".5", false },
        { "1e", false },
        { "\"unterminated", false },
        { "\"raw\ncontrol\"", false },
        { "\"bad escape \\x\"", false },
        { "\"short \\u12\"", false },
        { "{\"a\" 1}", false },
        { "{} trailing", false },
        { "tru", false },
        { "", false },
    };

    for (auto& c : cases)
        EXPECT_EQ (parseJson (c.text).has_value(), c.valid) << c.text;

    EXPECT_EQ (parseJson ("\"\\u00e9\\u0041\\/\"")->string, "\xc3\xa9" "A/");
}

TEST (HelperJson, LoneSurrogatesBecomeReplacementCharacters)
{
    // A high surrogate at the end, a lone low one, or a high one before a non-surrogate each
    // becomes one replacement character, and the next character is kept. Only a proper pair
    // combines into one four-byte character.
    EXPECT_EQ (parseJson ("\"\\ud83d\"")->string, "\xef\xbf\xbd");
    EXPECT_EQ (parseJson ("\"\\ude00x\"")->string, "\xef\xbf\xbd" "x");
    EXPECT_EQ (parseJson ("\"\\ud83d\\u0041\"")->string, "\xef\xbf\xbd" "A");
    EXPECT_EQ (parseJson ("\"\\ud83d\\ude00\"")->string, "\xf0\x9f\x98\x80");
}

TEST (HelperJson, NestingIsBounded)
{
    // 200 levels parse and 5000 do not, so the depth limit lies between them, and going past it
    // fails the parse.
    EXPECT_TRUE (parseJson (std::string (200, '[') + std::string (200, ']')).has_value());
    EXPECT_FALSE (parseJson (std::string (5000, '[') + std::string (5000, ']')).has_value());
}

TEST (HelperJson, MissingOrMistypedMembersGiveTheFallback)
{
    const auto v = parseJson (R"({"n":"1","s":2,"b":"true"})");
    ASSERT_TRUE (v.has_value());
    // A string "1" is not read as a number, nor 2 as a string or "true" as a bool: a member of the
    // wrong type gives the fallback.
    EXPECT_EQ (v->getNumber ("n", -1), -1);
    EXPECT_EQ (v->getString ("s", "x"), "x");
    EXPECT_FALSE (v->getBool ("b", false));
    EXPECT_EQ (v->getString ("absent"), "");
    EXPECT_EQ (parseJson ("[1]")->find ("n"), nullptr);
}

// What the helper writes must read back intact in the component, whose parser keeps
// raw UTF-8 but mangles \u escapes of astral characters: so only control characters
// are escaped, and bytes that are not UTF-8 are replaced rather than passed on.
TEST (HelperJson, QuotedTextReadsBackInTheComponent)
{
    // Invalid bytes are replaced one by one: the truncated sequence gives two replacement
    // characters, the overlong pair two, and the encoded surrogate three.
    const std::pair<std::string, std::string> cases[] = {
        { "plain", "plain" },
        { "quote \" backslash \\ slash /", "quote \" backslash \\ slash /" },
        { "controls \n\r\t\x01\x1f\x7f", "controls \n\r\t\x01\x1f\x7f" },
        { "astral \xf0\x9f\x8e\x9b and \xc3\xa9", "astral \xf0\x9f\x8e\x9b and \xc3\xa9" },
        { "bad \xff byte", "bad \xef\xbf\xbd byte" },
        { "truncated \xe2\x82", "truncated \xef\xbf\xbd\xef\xbf\xbd" },
        { "overlong \xc0\xaf", "overlong \xef\xbf\xbd\xef\xbf\xbd" },
        { "surrogate \xed\xa0\x80", "surrogate \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd" },
    };

    for (auto& [input, expected] : cases)
    {
        const auto text = jsonQuoted (input);
        EXPECT_EQ (parseJson (text)->string, expected) << text;

        // Wrapped as an object member, so the framework's parser reads the quoted text as the
        // value of v.
        const auto wrapped = "{\"v\":" + text + "}";
        const auto viaFramework = juce::JSON::parse (juce::String::fromUTF8 (wrapped.data(), (int) wrapped.size()));
        EXPECT_EQ (utf8 (viaFramework["v"].toString()), expected) << text;
    }
}
