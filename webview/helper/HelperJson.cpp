#include "HelperJson.h"

#include <charconv>
#include <cstdint>

namespace osk::web::helper
{

namespace
{
    // Recursion limit: depth counts containers entered, with the top value at 0, so very deeply
    // nested input fails parsing instead of exhausting the stack.
    constexpr int maxDepth = 200;

    // Encodes one code point in one to four bytes by its range; for example U+00E9 is below 0x800,
    // giving 0xC3 (0xC0 | 0xE9 >> 6) then 0xA9 (0x80 | 0x29).
    void appendUtf8 (std::string& out, std::uint32_t c)
    {
        if (c < 0x80)
        {
            out += (char) c;
        }
        else if (c < 0x800)
        {
            out += (char) (0xc0 | (c >> 6));
            out += (char) (0x80 | (c & 0x3f));
        }
        else if (c < 0x10000)
        {
            out += (char) (0xe0 | (c >> 12));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (c >> 18));
            out += (char) (0x80 | ((c >> 12) & 0x3f));
            out += (char) (0x80 | ((c >> 6) & 0x3f));
            out += (char) (0x80 | (c & 0x3f));
        }
    }

    // One pass over the text; pos only moves forward, and any false return abandons the whole
    // document, so callers never see a partly filled value.
    class Parser
    {
    public:
        explicit Parser (std::string_view t) : text (t) {}

        std::optional<JsonValue> parseDocument()
        {
            JsonValue v;

            if (! parseValue (v, 0))
                return std::nullopt;

            skipSpace();

            if (pos != text.size())
                return std::nullopt;

            return v;
        }

    private:
        std::string_view text;
        std::size_t pos = 0;

        bool atEnd() const noexcept     { return pos >= text.size(); }
        // Returning '\0' at the end lets every check below fail on truncated input without a
        // separate bounds test.
        char peek() const noexcept      { return atEnd() ? '\0' : text[pos]; }

        void skipSpace() noexcept
        {
            while (! atEnd() && (text[pos] == ' ' || text[pos] == '\t' || text[pos] == '\n' || text[pos] == '\r'))
                ++pos;
        }

        bool literal (std::string_view word) noexcept
        {
            // Near the end substr yields a shorter view, so a truncated word such as "tru" fails
            // the comparison instead of reading past the text.
            if (text.substr (pos, word.size()) != word)
                return false;

            pos += word.size();
            return true;
        }

        bool parseValue (JsonValue& v, int depth)
        {
            if (depth > maxDepth)
                return false;

            skipSpace();

            // The first significant character picks the kind; type and flag are set before the
            // literal is checked, which is harmless because a failed parse discards the value.
            switch (peek())
            {
                case '{':  return parseObject (v, depth);
                case '[':  return parseArray (v, depth);
                case '"':  v.type = JsonValue::Type::string; return parseString (v.string);
                case 't':  v.type = JsonValue::Type::boolean; v.boolean = true;  return literal ("true");
                case 'f':  v.type = JsonValue::Type::boolean; v.boolean = false; return literal ("false");
                case 'n':  v.type = JsonValue::Type::null; return literal ("null");
                // Anything else, including the '\0' of empty input, is tried as a number, which
                // rejects it unless it starts with '-' or a digit.
                default:   v.type = JsonValue::Type::number; return parseNumber (v.number);
            }
        }

        bool parseObject (JsonValue& v, int depth)
        {
            v.type = JsonValue::Type::object;
            ++pos;
            skipSpace();

            if (peek() == '}')
            {
                ++pos;
                return true;
            }

            for (;;)
            {
                skipSpace();
                std::string key;

                // Keys must be quoted strings, so a trailing comma as in {"a":1,} fails here.
                if (peek() != '"' || ! parseString (key))
                    return false;

                skipSpace();

                if (peek() != ':')
                    return false;

                ++pos;
                JsonValue member;

                if (! parseValue (member, depth + 1))
                    return false;

                // Members keep their order and duplicate keys are all kept; find returns the
                // first.
                v.members.emplace_back (std::move (key), std::move (member));
                skipSpace();

                if (peek() == ',')  { ++pos; continue; }
                if (peek() == '}')  { ++pos; return true; }
                return false;
            }
        }

        bool parseArray (JsonValue& v, int depth)
        {
            v.type = JsonValue::Type::array;
            ++pos;
            skipSpace();

            if (peek() == ']')
            {
                ++pos;
                return true;
            }

            for (;;)
            {
                JsonValue item;

                if (! parseValue (item, depth + 1))
                    return false;

                v.items.push_back (std::move (item));
                skipSpace();

                if (peek() == ',')  { ++pos; continue; }
                if (peek() == ']')  { ++pos; return true; }
                return false;
            }
        }

        bool parseHex4 (std::uint32_t& out) noexcept
        {
            if (pos + 4 > text.size())
                return false;

            out = 0;

            for (int i = 0; i < 4; ++i)
            {
                // pos advances even past a bad digit; the failure ends the parse, so that does not
                // matter.
                const char c = text[pos++];
                out <<= 4;

                if (c >= '0' && c <= '9')       out |= (std::uint32_t) (c - '0');
                else if (c >= 'a' && c <= 'f')  out |= (std::uint32_t) (c - 'a' + 10);
                else if (c >= 'A' && c <= 'F')  out |= (std::uint32_t) (c - 'A' + 10);
                else return false;
            }

            return true;
        }

        bool parseString (std::string& out)
        {
            ++pos;   // opening quote

            for (;;)
            {
                if (atEnd())
                    return false;

                const char c = text[pos++];

                if (c == '"')
                    return true;

                // Raw control characters inside a string are invalid JSON; they must arrive
                // escaped.
                if ((unsigned char) c < 0x20)
                    return false;

                if (c != '\\')
                {
                    out += c;
                    continue;
                }

                if (atEnd())
                    return false;

                switch (text[pos++])
                {
                    case '"':  out += '"';  break;
                    case '\\': out += '\\'; break;
                    case '/':  out += '/';  break;
                    case 'b':  out += '\b'; break;
                    case 'f':  out += '\f'; break;
                    case 'n':  out += '\n'; break;
                    case 'r':  out += '\r'; break;
                    case 't':  out += '\t'; break;
                    case 'a':  out += '\a'; break;   // the framework's writer emits this for BEL
                    case 'u':
                    {
                        std::uint32_t unit = 0;

                        if (! parseHex4 (unit))
                            return false;

                        if (unit >= 0xd800 && unit <= 0xdbff)
                        {
                            // A high surrogate pairs with a following \uDC00..\uDFFF.
                            std::uint32_t low = 0;
                            const auto save = pos;

                            if (text.substr (pos, 2) == "\\u")
                            {
                                pos += 2;

                                if (parseHex4 (low) && low >= 0xdc00 && low <= 0xdfff)
                                {
                                    appendUtf8 (out, 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00));
                                    break;
                                }
                            }

                            pos = save;
                            appendUtf8 (out, 0xfffd);
                        }
                        else if (unit >= 0xdc00 && unit <= 0xdfff)
                        {
                            // A lone low surrogate has no UTF-8 encoding, so it also becomes
                            // U+FFFD.
                            appendUtf8 (out, 0xfffd);
                        }
                        else
                        {
                            appendUtf8 (out, unit);
                        }

                        break;
                    }

                    default:
                        return false;
                }
            }
        }

        bool parseNumber (double& out)
        {
            const auto start = pos;

            if (peek() == '-')
                ++pos;

            // A leading zero stands alone: in "01" the number ends after the 0, and parseDocument
            // then rejects the trailing 1.
            if (peek() == '0')
            {
                ++pos;
            }
            else if (peek() >= '1' && peek() <= '9')
            {
                while (peek() >= '0' && peek() <= '9')
                    ++pos;
            }
            else
            {
                return false;
            }

            if (peek() == '.')
            {
                ++pos;

                // A fraction or exponent needs at least one digit, so "1." and "1e" fail.
                if (! (peek() >= '0' && peek() <= '9'))
                    return false;

                while (peek() >= '0' && peek() <= '9')
                    ++pos;
            }

            if (peek() == 'e' || peek() == 'E')
            {
                ++pos;

                if (peek() == '+' || peek() == '-')
                    ++pos;

                if (! (peek() >= '0' && peek() <= '9'))
                    return false;

                while (peek() >= '0' && peek() <= '9')
                    ++pos;
            }

            // from_chars ignores the C locale, which GTK sets from the environment.
            const auto* first = text.data() + start;
            const auto* last = text.data() + pos;
            const auto result = std::from_chars (first, last, out);
            // The scan above already bounded the text to JSON number syntax; an out-of-range
            // number such as 1e999 is still accepted, so the document parses.
            return result.ec == std::errc() || result.ec == std::errc::result_out_of_range;
        }
    };

    // Length of the valid UTF-8 sequence at p, or 0 if it is not one.
    std::size_t validUtf8Length (const unsigned char* p, std::size_t available) noexcept
    {
        const unsigned char c = p[0];
        std::size_t length;
        std::uint32_t code;

        if (c < 0x80)                 return 1;
        // The lead byte fixes the sequence length and gives the top bits of the code point; each
        // continuation byte (10xxxxxx) adds six more bits.
        if ((c & 0xe0) == 0xc0)       { length = 2; code = c & 0x1f; }
        else if ((c & 0xf0) == 0xe0)  { length = 3; code = c & 0x0f; }
        else if ((c & 0xf8) == 0xf0)  { length = 4; code = c & 0x07; }
        else                          return 0;

        if (length > available)
            return 0;

        for (std::size_t i = 1; i < length; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return 0;

            code = (code << 6) | (p[i] & 0x3f);
        }

        // Rejects overlong forms, surrogates and values above U+10FFFF; for example C0 80 decodes
        // to 0 in two bytes and is refused, while C3 A9 gives 0xE9 and is kept.
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
        const bool surrogate = code >= 0xd800 && code <= 0xdfff;

        if (overlong || surrogate || code > 0x10ffff)
            return 0;

        return length;
    }
}

//==============================================================================
const JsonValue* JsonValue::find (std::string_view key) const
{
    if (type != Type::object)
        return nullptr;

    // Linear search in member order, so with duplicate keys the first one wins.
    for (auto& m : members)
        if (m.first == key)
            return &m.second;

    return nullptr;
}

std::string JsonValue::getString (std::string_view key, std::string fallback) const
{
    auto* v = find (key);
    // A key present with another type also yields the fallback: for {"n":1}, getString ("n", "x")
    // returns "x".
    return v != nullptr && v->type == Type::string ? v->string : fallback;
}

double JsonValue::getNumber (std::string_view key, double fallback) const
{
    auto* v = find (key);
    return v != nullptr && v->type == Type::number ? v->number : fallback;
}

bool JsonValue::getBool (std::string_view key, bool fallback) const
{
    auto* v = find (key);
    return v != nullptr && v->type == Type::boolean ? v->boolean : fallback;
}

std::optional<JsonValue> parseJson (std::string_view text)
{
    return Parser (text).parseDocument();
}

void appendQuoted (std::string& out, std::string_view text)
{
    static const char hex[] = "0123456789abcdef";
    // Only a lower bound: escapes and replacement characters may still grow the string.
    out.reserve (out.size() + text.size() + 2);
    out += '"';

    auto* p = reinterpret_cast<const unsigned char*> (text.data());
    const auto size = text.size();

    for (std::size_t i = 0; i < size;)
    {
        const unsigned char c = p[i];

        if (c == '"')        { out += "\\\""; ++i; continue; }
        if (c == '\\')       { out += "\\\\"; ++i; continue; }
        if (c == '\n')       { out += "\\n";  ++i; continue; }
        if (c == '\r')       { out += "\\r";  ++i; continue; }
        if (c == '\t')       { out += "\\t";  ++i; continue; }

        if (c < 0x20 || c == 0x7f)
        {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 15];
            ++i;
            continue;
        }

        // Bytes from 0x80 up are copied only as whole valid sequences, so the output is always
        // well-formed UTF-8.
        const auto length = validUtf8Length (p + i, size - i);

        if (length == 0)
        {
            out += "\xef\xbf\xbd";   // U+FFFD for a byte that starts no valid sequence
            ++i;
            continue;
        }

        out.append (reinterpret_cast<const char*> (p + i), length);
        i += length;
    }

    out += '"';
}

std::string jsonQuoted (std::string_view text)
{
    std::string s;
    appendQuoted (s, text);
    return s;
}

} // namespace osk::web::helper
