#include "presets/PresetFile.h"

#include <cstddef>
#include <cstdint>

// Arbitrary bytes as a preset file: the reader must return a tree or nothing, without
// crashing, hanging or reserving memory for sizes the bytes merely claim.
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    juce::MemoryInputStream in (data, size, false);
    const auto tree = belro::readPresetStream (in);

    if (tree.isValid())
    {
        // Whatever reads as a preset must write bytes that read back as a preset and write again
        // to the same bytes.
        juce::MemoryOutputStream first, second;
        belro::writePresetStream (tree, first);
        juce::MemoryInputStream again (first.getData(), first.getDataSize(), false);
        const auto reread = belro::readPresetStream (again);

        if (! reread.isValid())
            __builtin_trap();

        belro::writePresetStream (reread, second);

        if (first.getMemoryBlock() != second.getMemoryBlock())
            __builtin_trap();
    }

    return 0;
}
