#include "FileReplace.h"

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace belro
{
#if JUCE_WINDOWS
bool replaceFileAtomically (const juce::File& written, const juce::File& target)
{
    // JUCE's moveFileTo deletes the target first; MoveFileEx replaces it in one step, and write
    // through returns only once the move is on the disk.
    return MoveFileExW (written.getFullPathName().toWideCharPointer(),
                        target.getFullPathName().toWideCharPointer(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
           != 0;
}
#else
bool replaceFileAtomically (const juce::File& written, const juce::File& target)
{
    // rename replaces the target atomically; JUCE's moveFileTo deletes it first, and falls back
    // to copying where rename fails.
    if (std::rename (written.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
        return false;

    // The new directory entry reaches the disk with the folder's own flush.
    if (const int folder = open (target.getParentDirectory().getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY); folder >= 0)
    {
        fsync (folder);
        close (folder);
    }

    return true;
}
#endif
} // namespace belro
