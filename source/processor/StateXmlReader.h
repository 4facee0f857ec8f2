#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace belro
{
/** Reads a host chunk in JUCE's XML-in-binary layout straight into a value tree, without JUCE's
    XML reader, which recurses once per element and guesses its way past malformed text.

    The grammar is what JUCE's writer makes of a value tree, in this version's single-line form
    and in the multi-line form of older ones: an optional declaration, elements with quoted
    attributes, the five named entities and numeric character references, whitespace between
    elements. Depth, size, attribute and child counts are bounded, no attribute repeats and the
    text is valid UTF-8. For every chunk it accepts, the tree is the one JUCE's reader and
    ValueTree::fromXml would give; for anything else it returns an invalid tree. */
juce::ValueTree readStateChunk (const void* data, int sizeInBytes);
} // namespace belro
