#pragma once

#include <algorithm>

namespace belro
{
/** Two per-sample recursions over a block cut into chunks, the trailing one `lag` chunks behind
    the leading one, stepped in one loop so their dependency chains overlap.

    lead (index, slot) steps the leading recursion at a sample of the block (slot: its place in
    the chunk); trail (index) steps the trailing one. finishChunk (start, length) runs once the
    leading recursion is through a chunk, before the trailing one reaches it.
*/
template <int chunkSize, int lag, typename Lead, typename Trail, typename FinishChunk>
inline void runChunkPipeline (int numSamples, Lead&& lead, Trail&& trail, FinishChunk&& finishChunk) noexcept
{
    const int numChunks = (numSamples + chunkSize - 1) / chunkSize;
    auto chunkLength = [numChunks, numSamples] (int c)
    { return c >= 0 && c < numChunks ? std::min (chunkSize, numSamples - c * chunkSize) : 0; };

    for (int c = 0; c < numChunks + lag; ++c)
    {
        const int leadStart = c * chunkSize, leadLength = chunkLength (c);
        const int trailStart = (c - lag) * chunkSize, trailLength = chunkLength (c - lag);
        const int both = std::min (leadLength, trailLength);

        for (int i = 0; i < both; ++i)
        {
            lead (leadStart + i, i);
            trail (trailStart + i);
        }
        for (int i = both; i < leadLength; ++i)
            lead (leadStart + i, i);
        for (int i = both; i < trailLength; ++i)
            trail (trailStart + i);

        if (leadLength > 0)
            finishChunk (leadStart, leadLength);
    }
}
} // namespace belro
