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

    if (! juce::CharPointer_UTF8::isValidString (text, (int) (end - text)))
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
