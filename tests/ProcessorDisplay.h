#pragma once

#include "gui/Display.h"
#include "processor/BelroAudioProcessor.h"

namespace belro::test
{
/** The band display bound to a processor: to its feed records and to the threshold and band
    mode the audio thread last processed, which the main panel's parameters match once a block
    has run. */
struct ProcessorDisplay : Display
{
    explicit ProcessorDisplay (BelroAudioProcessor& processor)
        : Display (
            processor.apvts,
            processor.waveHistory,
            processor.analyzer,
            [&processor]
            { return processor.snapshot.threshold.load (std::memory_order_relaxed); },
            [&processor]
            { return processor.snapshot.multiBand.load (std::memory_order_relaxed); })
    {
    }
};
} // namespace belro::test
