#include "StateXmlReader.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace belro
{
namespace
{
    constexpr juce::uint32 xmlChunkMagic = 0x21324356;

    // Far above anything this plug-in writes (about 2 KB, at most two properties on an element,
    // one child per parameter, two levels deep). JUCE's attribute sets search linearly, so a chunk
    // with a huge number of properties would make every later save of the project take seconds.
    constexpr int maxTextBytes = 64 * 1024;
    constexpr int maxDepth = 8;
    constexpr int maxAttributes = 64;
    constexpr int maxChildren = 256;

    // Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
    bool isValidUtf8 (std::string_view text)
    {
        for (size_t i = 0; i < text.size();)
        {
            const auto lead = (unsigned char) text[i];
            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            int extra = 0;
            juce::uint32 lowest = 0, code = 0;
            if (lead >= 0xc2 && lead <= 0xdf)
                extra = 1, lowest = 0x80, code = lead & 0x1fu;
            else if (lead >= 0xe0 && lead <= 0xef)
                extra = 2, lowest = 0x800, code = lead & 0x0fu;
            else if (lead >= 0xf0 && lead <= 0xf4)
                extra = 3, lowest = 0x10000, code = lead & 0x07u;
            else
                return false;

            if (text.size() - i <= (size_t) extra)
                return false;

            for (int k = 1; k <= extra; ++k)
            {
                const auto next = (unsigned char) text[i + (size_t) k];
                if ((next & 0xc0) != 0x80)
                    return false;
                code = (code << 6) | (next & 0x3fu);
            }

            if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;
            i += (size_t) extra + 1;
        }
        return true;
    }

    void appendUtf8 (std::string& out, juce::uint32 code)
    {
        if (code < 0x80)
        {
            out += (char) code;
        }
        else if (code < 0x800)
        {
            out += (char) (0xc0 | (code >> 6));
            out += (char) (0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += (char) (0xe0 | (code >> 12));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (code >> 18));
            out += (char) (0x80 | ((code >> 12) & 0x3f));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
    }

    bool isNameStart (char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':'; }
    bool isNameChar (char c) { return isNameStart (c) || (c >= '0' && c <= '9') || c == '-' || c == '.'; }
    bool isSpace (char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    int digitValue (char c, bool hex)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (hex && c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    juce::String toString (std::string_view text) { return juce::String::fromUTF8 (text.data(), (int) text.size()); }

    // JUCE writes binary data as its byte count in plain decimal, a dot, then exactly the six-bit
    // characters that count needs. Its reader trusts the count, so any other count (a sign, or one
    // the characters cannot fill) would make it allocate whatever the text claims.
    bool isBase64AsJuceWritesIt (std::string_view text)
    {
        constexpr std::string_view alphabet (".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+");
        const auto dot = text.find ('.');
        if (dot == 0 || dot == std::string_view::npos || dot > 9 || (text[0] == '0' && dot > 1))
            return false;

        size_t size = 0;
        for (size_t i = 0; i < dot; ++i)
        {
            if (text[i] < '0' || text[i] > '9')
                return false;
            size = size * 10 + (size_t) (text[i] - '0');
        }

        const auto characters = text.substr (dot + 1);
        return characters.size() == ((size << 3) + 5) / 6 && characters.find_first_not_of (alphabet) == std::string_view::npos;
    }

    /* One pass over the text with an explicit stack of open elements, so that no input can take
       more stack than the fixed depth allows. Every function returns false at the first byte
       outside the grammar. */
    class Reader
    {
    public:
        explicit Reader (std::string_view textToRead) : text (textToRead) {}

        juce::ValueTree read()
        {
            if (! readDeclaration())
                return {};

            skipSpace();
            if (! readStartTag())
                return {};

            while (depth > 0)
            {
                skipSpace();
                if (lookingAt ("</") ? ! readEndTag() : ! readStartTag())
                    return {};
            }

            skipSpace();
            return pos == text.size() ? root : juce::ValueTree();
        }

    private:
        struct OpenElement
        {
            juce::ValueTree tree;
            std::string_view name;
            int children = 0;
        };

        std::string_view text;
        size_t pos = 0;
        juce::ValueTree root;
        std::array<OpenElement, maxDepth> open;
        int depth = 0;
        // The attribute names of the element being read, as written.
        std::array<std::string_view, maxAttributes> attributeNames;
        std::string value;

        bool lookingAt (std::string_view token) const { return text.substr (pos, token.size()) == token; }

        bool take (std::string_view token)
        {
            if (! lookingAt (token))
                return false;
            pos += token.size();
            return true;
        }

        bool skipSpace()
        {
            const auto start = pos;
            while (pos < text.size() && isSpace (text[pos]))
                ++pos;
            return pos > start;
        }

        bool readName (std::string_view& name)
        {
            const auto start = pos;
            if (pos == text.size() || ! isNameStart (text[pos]))
                return false;
            while (pos < text.size() && isNameChar (text[pos]))
                ++pos;
            name = text.substr (start, pos - start);
            return true;
        }

        bool readEquals()
        {
            skipSpace();
            if (! take ("="))
                return false;
            skipSpace();
            return true;
        }

        // JUCE's default declaration; older versions wrote none.
        bool readDeclaration()
        {
            if (! take ("<?xml"))
                return true;

            std::string_view name;
            if (! skipSpace() || ! readName (name) || name != "version" || ! readEquals() || ! readValue() || value != "1.0")
                return false;

            const bool spaced = skipSpace();
            if (spaced && lookingAt ("encoding"))
            {
                if (! readName (name) || name != "encoding" || ! readEquals() || ! readValue() || ! toString (value).equalsIgnoreCase ("UTF-8"))
                    return false;
                skipSpace();
            }
            return take ("?>");
        }

        bool readReference()
        {
            static constexpr std::pair<std::string_view, char> named[] { { "amp;", '&' }, { "lt;", '<' }, { "gt;", '>' }, { "quot;", '"' }, { "apos;", '\'' } };
            for (const auto& [entity, character] : named)
                if (take (entity))
                {
                    value += character;
                    return true;
                }

            if (! take ("#"))
                return false;

            // JUCE's reader stops at these digit counts.
            const bool hex = take ("x") || take ("X");
            const int maxDigits = hex ? 8 : 12;
            juce::uint64 code = 0;
            int digits = 0;
            for (int digit; pos < text.size() && (digit = digitValue (text[pos], hex)) >= 0; ++pos)
            {
                if (++digits > maxDigits)
                    return false;
                code = code * (hex ? 16u : 10u) + (juce::uint64) digit;
            }

            if (digits == 0 || ! take (";") || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            appendUtf8 (value, (juce::uint32) code);
            return true;
        }

        // A quoted value, its references resolved, into `value`. Control characters are always
        // written as references.
        bool readValue()
        {
            value.clear();
            if (pos == text.size() || (text[pos] != '"' && text[pos] != '\''))
                return false;

            const char quote = text[pos++];
            while (pos < text.size())
            {
                const char c = text[pos];
                if (c == quote)
                {
                    ++pos;
                    return true;
                }

                if (c == '&')
                {
                    ++pos;
                    if (! readReference())
                        return false;
                    continue;
                }

                if ((unsigned char) c < 0x20)
                    return false;
                value += c;
                ++pos;
            }
            return false;
        }

        // JUCE stores a property holding binary data as a base64 attribute of this prefix, and
        // reads it back under the name without the prefix. A property named twice, either way,
        // is refused: JUCE's reader keeps both attributes, and the value tree and the XML written
        // back would each see another one, so the project would change on its next load.
        bool addProperty (juce::ValueTree& tree, std::string_view name)
        {
            constexpr std::string_view binaryPrefix ("base64:");
            const auto stringValue = toString (value);

            // JUCE reads a prefixed value with a dot in it as binary, whatever follows the dot.
            if (name.substr (0, binaryPrefix.size()) == binaryPrefix && value.find ('.') != std::string::npos)
            {
                const auto binaryName = name.substr (binaryPrefix.size());
                juce::MemoryBlock binary;
                if (binaryName.empty() || ! isBase64AsJuceWritesIt (value) || ! binary.fromBase64Encoding (stringValue)
                    || tree.hasProperty (toString (binaryName)))
                    return false;
                tree.setProperty (toString (binaryName), binary, nullptr);
                return true;
            }

            if (tree.hasProperty (toString (name)))
                return false;
            tree.setProperty (toString (name), stringValue, nullptr);
            return true;
        }

        // A name written twice is refused even where its two values make two properties, as
        // base64:x="abc" (text under that name) and base64:x="3.AAAA" (binary under x) do: the
        // writer keeps one attribute of each name, so the next save would drop one of them.
        bool isNewAttribute (std::string_view name, int count) const
        {
            return std::find (attributeNames.begin(), attributeNames.begin() + count, name) == attributeNames.begin() + count;
        }

        bool readAttributes (juce::ValueTree& tree)
        {
            int count = 0;
            while (skipSpace() && ! lookingAt (">") && ! lookingAt ("/>"))
            {
                std::string_view name;
                if (count == maxAttributes || ! readName (name) || ! isNewAttribute (name, count) || ! readEquals() || ! readValue()
                    || ! addProperty (tree, name))
                    return false;
                attributeNames[(size_t) count++] = name;
            }
            return true;
        }

        bool readStartTag()
        {
            std::string_view name;
            if (depth == maxDepth || ! take ("<") || ! readName (name))
                return false;

            juce::ValueTree tree { juce::Identifier (toString (name)) };
            if (! readAttributes (tree))
                return false;

            if (depth == 0)
                root = tree;
            else if (++open[(size_t) depth - 1].children > maxChildren)
                return false;
            else
                open[(size_t) depth - 1].tree.appendChild (tree, nullptr);

            if (take ("/>"))
                return true;
            if (! take (">"))
                return false;

            open[(size_t) depth++] = { tree, name, 0 };
            return true;
        }

        bool readEndTag()
        {
            std::string_view name;
            if (! take ("</") || ! readName (name) || name != open[(size_t) depth - 1].name)
                return false;

            skipSpace();
            if (! take (">"))
                return false;

            open[(size_t) --depth] = {};
            return true;
        }
    };
} // namespace

juce::ValueTree readStateChunk (const void* data, int sizeInBytes)
{
    // JUCE's header rules: more than the header, the magic, a positive stored length, and no
    // more text than the chunk holds.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != xmlChunkMagic)
        return {};

    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0)
        return {};

    const auto length = juce::jmin (sizeInBytes - 8, storedLength);
    if (length > maxTextBytes)
        return {};

    // JUCE reads the text as a C string, up to the zero byte that ends it.
    const auto* text = static_cast<const char*> (data) + 8;
    const auto* zero = static_cast<const char*> (std::memchr (text, 0, (size_t) length));
    const std::string_view document (text, zero != nullptr ? (size_t) (zero - text) : (size_t) length);

    if (! isValidUtf8 (document))
        return {};

    return Reader (document).read();
}
} // namespace belro
