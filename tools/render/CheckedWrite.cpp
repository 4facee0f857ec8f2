#include "CheckedWrite.h"

#include "presets/FileReplace.h"

namespace belro::render
{
juce::Result replaceFileWith (const juce::File& target, const juce::MemoryBlock& bytes)
{
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".partial");
    auto failed = [&temporary] (const juce::String& why)
    {
        temporary.deleteFile();
        return juce::Result::fail (why);
    };

    {
        juce::FileOutputStream stream (temporary);
        if (! stream.openedOk() || ! stream.setPosition (0) || ! stream.truncate().wasOk())
            return failed ("cannot write " + target.getFullPathName());

        // The stream buffers its writes: a full disk may only show at the flush.
        const bool written = stream.write (bytes.getData(), bytes.getSize());
        stream.flush();
        if (! written || stream.getStatus().failed())
            return failed ("writing " + target.getFullPathName() + " failed: " + stream.getStatus().getErrorMessage());
    }

    if (temporary.getSize() != (juce::int64) bytes.getSize())
        return failed ("writing " + target.getFullPathName() + " failed: the file came out short");

    if (! belro::replaceFileAtomically (temporary, target))
        return failed ("cannot replace " + target.getFullPathName());

    return juce::Result::ok();
}
} // namespace belro::render
