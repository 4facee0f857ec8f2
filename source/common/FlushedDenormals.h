#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro
{
#if defined(__SSE2__) || defined(_M_X64)
/** Denormals flushed to zero for the block, as juce::ScopedNoDenormals flushes them (flush to zero
    and denormals are zero), but without writing the status register when the host's audio thread
    flushes them already, as hosts usually do: each write costs more than the block's parameter
    reading. */
class ScopedFlushedDenormals
{
public:
    ScopedFlushedDenormals() noexcept
    {
        if (! hostFlushes)
            _mm_setcsr (previous | flushBits);
    }

    ~ScopedFlushedDenormals() noexcept
    {
        if (! hostFlushes)
            _mm_setcsr (previous);
    }

private:
    static constexpr unsigned int flushBits = 0x8040;
    const unsigned int previous = _mm_getcsr();
    const bool hostFlushes = (previous & flushBits) == flushBits;

    JUCE_DECLARE_NON_COPYABLE (ScopedFlushedDenormals)
};
#else
using ScopedFlushedDenormals = juce::ScopedNoDenormals;
#endif
} // namespace belro
