#include "PresetFile.h"

#include "FileReplace.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>
#include <vector>

namespace belro
{
namespace
{
    constexpr char magic[4] = { 'B', 'L', 'R', 'O' };
    constexpr int formatVersion = 1;
    constexpr auto presetType = "BelroPreset";

    // Far above any real preset (about 1.3 kB), and small enough that JUCE's reader, which
    // pools every name and searches the properties linearly, stays quick on any input.
    constexpr size_t maxTreeBytes = 64 * 1024;
    // Presets nest two levels; the limit keeps the recursive reader off the end of the stack.
    constexpr int maxNesting = 32;
    // A preset's root has five properties and each parameter two; JUCE looks every name up
    // linearly, so thousands in one tree would take seconds to read.
    constexpr int maxProperties = 256;
    // The smallest tree: a one-letter type, its terminator and two zero counts.
    constexpr size_t minTreeBytes = 4;

    /** Strict UTF-8 (no overlong forms, surrogates or code points beyond U+10FFFF). JUCE writes
        nothing else, and decodes malformed bytes into strings it cannot write back. */
    bool isUtf8 (const juce::uint8* p, size_t size)
    {
        for (size_t i = 0; i < size;)
        {
            const auto lead = p[i];
            size_t length = 1;
            juce::uint32 c = lead;

            if (lead >= 0xf0 && lead <= 0xf4)
                length = 4, c = lead & 0x07;
            else if (lead >= 0xe0 && lead <= 0xef)
                length = 3, c = lead & 0x0f;
            else if (lead >= 0xc2 && lead <= 0xdf)
                length = 2, c = lead & 0x1f;
            else if (lead >= 0x80)
                return false;

            if (length > size - i)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                if ((p[i + k] & 0xc0) != 0x80)
                    return false;

                c = (c << 6) | (p[i + k] & 0x3f);
            }

            const bool overlong = (length == 3 && c < 0x800) || (length == 4 && c < 0x10000);

            if (overlong || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
                return false;

            i += length;
        }

        return true;
    }

    /** Walks a binary ValueTree the way ValueTree::readFromStream does, without building it,
    and accepts it only when every count and size fits in the bytes that are there.
    JUCE trusts those numbers and reserves memory for them before reading. */
    class TreeScan
    {
    public:
        TreeScan (const void* bytes, size_t numBytes)
            : data (static_cast<const juce::uint8*> (bytes)), size (numBytes) {}

        bool tree (int depth)
        {
            int numProperties = 0, numChildren = 0;

            if (depth > maxNesting || ! string() || ! count (numProperties) || numProperties > maxProperties)
                return false;

            // JUCE never writes a name twice; reading one again would compare the two values,
            // which for some values (NaN, empty blocks) is undefined behaviour inside JUCE.
            names.clear();

            for (int i = 0; i < numProperties; ++i)
            {
                const auto start = pos;

                if (! string())
                    return false;

                names.emplace_back (reinterpret_cast<const char*> (data + start), pos - start - 1);

                if (! var (depth))
                    return false;
            }

            std::sort (names.begin(), names.end());

            if (std::adjacent_find (names.begin(), names.end()) != names.end())
                return false;

            if (! count (numChildren) || (size_t) numChildren > remaining() / minTreeBytes)
                return false;

            for (int i = 0; i < numChildren; ++i)
                if (! tree (depth + 1))
                    return false;

            return true;
        }

    private:
        size_t remaining() const { return size - pos; }

        bool skip (size_t numBytes)
        {
            if (numBytes > remaining())
                return false;

            pos += numBytes;
            return true;
        }

        // A non-empty, zero-terminated string.
        bool string()
        {
            if (remaining() == 0)
                return false;

            auto* end = static_cast<const juce::uint8*> (std::memchr (data + pos, 0, remaining()));

            if (end == nullptr || end == data + pos || ! isUtf8 (data + pos, (size_t) (end - (data + pos))))
                return false;

            pos = (size_t) (end - data) + 1;
            return true;
        }

        // A compressed integer as JUCE writes it for sizes and counts: never negative.
        bool count (int& value)
        {
            if (remaining() < 1)
                return false;

            const auto sizeByte = data[pos++];
            const auto numBytes = (size_t) (sizeByte & 0x7f);

            if ((sizeByte & 0x80) != 0 || numBytes > 4 || numBytes > remaining())
                return false;

            juce::uint32 n = 0;
            for (size_t i = 0; i < numBytes; ++i)
                n |= (juce::uint32) data[pos + i] << (8 * i);

            pos += numBytes;

            if (n > (juce::uint32) std::numeric_limits<int>::max())
                return false;

            value = (int) n;
            return true;
        }

        bool var (int depth)
        {
            int numBytes = 0;

            if (! count (numBytes))
                return false;

            if (numBytes == 0)
                return true;

            if ((size_t) numBytes > remaining())
                return false;

            const auto marker = data[pos++];
            const auto payload = (size_t) numBytes - 1;

            switch (marker)
            {
                case 1:
                    return skip (4);
                case 2:
                case 3:
                    return true;
                case 4:
                case 6:
                    return skip (8);
                case 7:
                    return array (depth);
                case 5:
                    return isUtf8 (data + pos, payload) && skip (payload);
                default:
                    return skip (payload);
            }
        }

        bool array (int depth)
        {
            int numElements = 0;

            if (depth + 1 > maxNesting || ! count (numElements) || (size_t) numElements > remaining())
                return false;

            for (int i = 0; i < numElements; ++i)
                if (! var (depth + 1))
                    return false;

            return true;
        }

        const juce::uint8* data;
        size_t size;
        size_t pos = 0;
        std::vector<std::string_view> names;
    };

    bool readMagic (juce::InputStream& in)
    {
        char bytes[sizeof (magic)];
        int numRead = 0;

        while (numRead < (int) sizeof (bytes))
        {
            const auto n = in.read (bytes + numRead, (int) sizeof (bytes) - numRead);

            if (n <= 0)
                return false;

            numRead += n;
        }

        return std::memcmp (bytes, magic, sizeof (magic)) == 0;
    }
} // namespace

juce::ValueTree createPresetTree (const juce::String& name,
                                  const juce::String& version,
                                  const std::vector<std::pair<juce::String, float>>& values)
{
    juce::ValueTree tree (presetType);
    tree.setProperty ("name", name, nullptr);
    tree.setProperty ("plugin", "Belro", nullptr);
    tree.setProperty ("pluginVersion", version, nullptr);
    tree.setProperty ("created", juce::Time::getCurrentTime().toISO8601 (true), nullptr);

    for (const auto& [id, value] : values)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", id, nullptr);
        param.setProperty ("value", (double) value, nullptr);
        tree.appendChild (param, nullptr);
    }

    return tree;
}

juce::ValueTree readPresetStream (juce::InputStream& in)
{
    if (! readMagic (in) || in.readInt() != formatVersion)
        return {};

    juce::MemoryBlock body;
    in.readIntoMemoryBlock (body, (ssize_t) maxTreeBytes + 1);

    if (body.getSize() > maxTreeBytes || ! TreeScan (body.getData(), body.getSize()).tree (0))
        return {};

    auto tree = juce::ValueTree::readFromData (body.getData(), body.getSize());
    return tree.hasType (presetType) ? tree : juce::ValueTree();
}

void writePresetStream (const juce::ValueTree& tree, juce::OutputStream& out)
{
    out.write (magic, sizeof (magic));
    out.writeInt (formatVersion);
    tree.writeToStream (out);
}

bool writePresetFile (const juce::File& file, const juce::ValueTree& tree)
{
    // Hidden and without the preset extension, so a scan of the folder never lists it.
    const auto temporaryName = ".saving-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    juce::TemporaryFile temporary (file, file.getParentDirectory().getNonexistentChildFile (temporaryName, ".tmp", false));
    juce::int64 bytesWritten = 0;

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return false;

        writePresetStream (tree, out);
        out.flush();

        if (out.getStatus().failed())
            return false;

        bytesWritten = out.getPosition();
    }

    // A short write (a full disk) leaves the stream's status clean; the size on disk tells.
    return temporary.getFile().getSize() == bytesWritten && replaceFileAtomically (temporary.getFile(), file);
}
} // namespace belro
