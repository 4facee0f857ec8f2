#include "Trash.h"

#if JUCE_LINUX
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#elif JUCE_WINDOWS
#include <string>
#include <windows.h>
// The shell's header needs the types of windows.h.
#include <shellapi.h>
#endif

namespace belro
{
juce::File getHomeTrash()
{
    // The base directory specification ignores a relative XDG_DATA_HOME.
    const auto dataHome = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    const auto base = juce::File::isAbsolutePath (dataHome) ? juce::File (dataHome) : juce::File ("~/.local/share");
    return base.getChildFile ("Trash");
}

#if JUCE_LINUX
namespace
{
    // RFC 2396 escaping as the trash specification asks, leaving '/' as it is.
    juce::String escapePath (const juce::String& path)
    {
        juce::String escaped;

        for (auto* c = path.toRawUTF8(); *c != 0; ++c)
        {
            const auto byte = (unsigned char) *c;

            if (juce::CharacterFunctions::isLetterOrDigit ((char) byte) && byte < 0x80)
                escaped << (char) byte;
            else if (juce::String ("/-_.!~*'()").containsChar ((juce::juce_wchar) byte))
                escaped << (char) byte;
            else
                escaped << "%" << juce::String::toHexString ((int) byte).paddedLeft ('0', 2).toUpperCase();
        }

        return escaped;
    }

    juce::String describeDeletion (const juce::File& file)
    {
        return "[Trash Info]\nPath=" + escapePath (file.getFullPathName())
               + "\nDeletionDate=" + juce::Time::getCurrentTime().formatted ("%Y-%m-%dT%H:%M:%S") + "\n";
    }

    // "Name.blro", then "Name.2.blro", "Name.3.blro", ...
    juce::String trashNameFor (const juce::File& file, int attempt)
    {
        if (attempt == 1)
            return file.getFileName();

        return file.getFileNameWithoutExtension() + "." + juce::String (attempt) + file.getFileExtension();
    }

    bool writeAll (int descriptor, const juce::String& text)
    {
        const auto* bytes = text.toRawUTF8();
        const auto size = (ssize_t) text.getNumBytesAsUTF8();
        return write (descriptor, bytes, (size_t) size) == size && fsync (descriptor) == 0;
    }
} // namespace

bool moveToTrash (const juce::File& file)
{
    if (! file.exists())
        return true;

    const auto trash = getHomeTrash();
    const auto files = trash.getChildFile ("files");
    const auto info = trash.getChildFile ("info");

    if (! files.createDirectory().wasOk() || ! info.createDirectory().wasOk())
        return false;

    for (int attempt = 1; attempt <= 1000; ++attempt)
    {
        const auto name = trashNameFor (file, attempt);
        const auto entry = info.getChildFile (name + ".trashinfo");

        // Creating the info file exclusively claims the name against other programs trashing at the same time.
        const int descriptor = open (entry.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (descriptor < 0)
        {
            if (errno == EEXIST)
                continue;

            return false;
        }

        const bool described = writeAll (descriptor, describeDeletion (file));
        close (descriptor);
        const auto target = files.getChildFile (name);

        if (described && ! target.exists())
            if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
                return true;

        entry.deleteFile();

        if (! described || ! target.exists())
            return false;
    }

    return false;
}
#elif JUCE_WINDOWS
namespace
{
    // Each volume has a Recycle Bin of its own, or none (a network share, some removable drives).
    bool volumeHasRecycleBin (const juce::File& file)
    {
        wchar_t volume[MAX_PATH + 1] = {};

        if (! GetVolumePathNameW (file.getFullPathName().toWideCharPointer(), volume, MAX_PATH + 1))
            return false;

        SHQUERYRBINFO bin {};
        bin.cbSize = sizeof (bin);
        return SUCCEEDED (SHQueryRecycleBinW (volume, &bin));
    }
} // namespace

bool moveToTrash (const juce::File& file)
{
    if (! file.exists())
        return true;

    // Where there is no bin, the shell erases the file for good and still reports success.
    if (! volumeHasRecycleBin (file))
        return false;

    // A list of paths, ended by an empty one.
    std::wstring from (file.getFullPathName().toWideCharPointer());
    from.push_back (L'\0');

    SHFILEOPSTRUCTW operation {};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // A file that the bin still refuses (too large for it, or a bin set to erase at once) is
    // erased only after the shell's own warning.
    operation.fFlags = FOF_ALLOWUNDO | FOF_WANTNUKEWARNING | FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;

    return SHFileOperationW (&operation) == 0 && ! operation.fAnyOperationsAborted && ! file.exists();
}
#else
bool moveToTrash (const juce::File& file)
{
    return file.moveToTrash();
}
#endif
} // namespace belro
