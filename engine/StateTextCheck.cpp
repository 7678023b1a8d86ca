#include "StateTextCheck.h"

#include <juce_core/juce_core.h>

#include <cstring>

namespace
{
bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }
bool isHexDigit (char c) noexcept { return isDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

bool startsWith (const char* text, const char* end, const char* prefix, bool ignoreCase) noexcept
{
    for (; *prefix != 0; ++prefix, ++text)
    {
        if (text >= end)
            return false;
        const auto a = ignoreCase ? (char) juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) (unsigned char) *text) : *text;
        if (a != *prefix)
            return false;
    }
    return true;
}

bool isContinuation (unsigned char c) noexcept { return (c & 0xc0) == 0x80; }

// Well-formed UTF-8 in the strict sense: no overlong forms, no surrogates, nothing above
// U+10FFFF. The framework's own check lets overlong forms through, and the parser then
// reads a name differently from how the writer writes it back.
bool isStrictUtf8 (const char* text, const char* end) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (text);
    const auto* e = reinterpret_cast<const unsigned char*> (end);

    while (p < e)
    {
        const auto c = *p;
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the second byte

        if (c < 0x80)           { ++p; continue; }
        else if (c >= 0xc2 && c <= 0xdf) extra = 1;
        else if (c == 0xe0)     { extra = 2; low = 0xa0; }
        else if (c >= 0xe1 && c <= 0xec) extra = 2;
        else if (c == 0xed)     { extra = 2; high = 0x9f; }
        else if (c >= 0xee && c <= 0xef) extra = 2;
        else if (c == 0xf0)     { extra = 3; low = 0x90; }
        else if (c >= 0xf1 && c <= 0xf3) extra = 3;
        else if (c == 0xf4)     { extra = 3; high = 0x8f; }
        else return false;

        if (e - p <= extra || p[1] < low || p[1] > high)
            return false;
        for (int i = 2; i <= extra; ++i)
            if (! isContinuation (p[i]))
                return false;

        p += extra + 1;
    }
    return true;
}

// Length of a well-formed reference starting at the '&', or 0. Numeric references must
// name a character from 1 to U+10FFFF.
size_t referenceLength (const char* amp, const char* end) noexcept
{
    for (const char* named : { "&amp;", "&quot;", "&apos;", "&lt;", "&gt;" })
        if (startsWith (amp, end, named, true))
            return std::strlen (named);

    const char* p = amp + 1;
    if (p >= end || *p != '#')
        return 0;
    ++p;

    const bool hex = p < end && (*p == 'x' || *p == 'X');
    if (hex)
        ++p;

    const char* digits = p;
    int64_t code = 0;
    while (p < end && (hex ? isHexDigit (*p) : isDigit (*p)))
    {
        code = code * (hex ? 16 : 10) + juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) *p);
        if (code > 0x10ffff) // beyond Unicode: no text we write holds one
            return 0;
        ++p;
    }

    if (p == digits || code == 0 || p >= end || *p != ';')
        return 0;

    return (size_t) (p + 1 - amp);
}
} // namespace

bool isStateTextSafeToParse (const void* data, int sizeInBytes) noexcept
{
    if (data == nullptr || sizeInBytes <= 8)
        return true; // the parser is never reached

    const auto stringLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (stringLength <= 0)
        return true;

    const auto* text = static_cast<const char*> (data) + 8;
    const auto available = juce::jmin (sizeInBytes - 8, stringLength);

    // The parser stops at the first zero byte.
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, (size_t) available));
    const auto* end = nul != nullptr ? nul : text + available;

    if (! isStrictUtf8 (text, end))
        return false;

    for (const char* p = text; p < end; ++p)
    {
        if (*p == '&')
        {
            const auto length = referenceLength (p, end);
            if (length == 0)
                return false;
            p += length - 1;
        }
        else if (*p == '<' && startsWith (p, end, "<!doctype", true))
        {
            return false;
        }
        else if (*p == '<' && p != text && startsWith (p, end, "<?", false))
        {
            return false;
        }
    }

    return true;
}
