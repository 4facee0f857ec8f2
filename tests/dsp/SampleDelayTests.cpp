#include "dsp/SampleDelay.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <vector>

namespace
{
std::vector<float> ramp (int length, float start)
{
    std::vector<float> values ((size_t) length);
    for (int i = 0; i < length; ++i)
        values[(size_t) i] = start + (float) i;
    return values;
}

// Pushing a block leaves the line exactly as delaying it would, also for blocks longer than the
// ring, so what comes out afterwards is the same.
TEST (SampleDelay, pushingABlockLeavesTheLineAsDelayingItWould)
{
    for (const int pushed : { 0, 1, 100, 240, 511, 1024, 5000 })
        for (const int delay : { 0, 1, 240, 244 })
        {
            belro::SampleDelay delayed, fed;
            for (auto* line : { &delayed, &fed })
            {
                line->prepare (1, 244);
                line->setDelay ((float) delay);
                auto warmUp = ramp (300, 1000.0f);
                line->process (0, warmUp.data(), (int) warmUp.size());
            }

            auto block = ramp (pushed, 1.0f);
            fed.push (0, block.data(), pushed);
            delayed.process (0, block.data(), pushed);

            auto fromDelayed = ramp (700, -700.0f);
            auto fromFed = fromDelayed;
            delayed.process (0, fromDelayed.data(), (int) fromDelayed.size());
            fed.process (0, fromFed.data(), (int) fromFed.size());
            EXPECT_EQ (fromFed, fromDelayed) << pushed << " pushed, delay " << delay;
        }
}
} // namespace
