#include "ProcessorAccess.h"
#include "TestHome.h"
#include "TestNoise.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using belro::SpectrumFeed;
using belro::WaveHistory;
using belro::WaveTrace;
using belro::test::setParameter;

namespace
{
constexpr int numColumns = WaveTrace::numColumns;
constexpr int fftSize = SpectrumFeed::fftSize;

// A slot is a position in the ring, not an age; once the ring has wrapped, the oldest column sits
// at writeIndex.
float minimumAt (const WaveTrace& trace, int slot) { return trace.minima[slot].load(); }
float maximumAt (const WaveTrace& trace, int slot) { return trace.maxima[slot].load(); }

bool traceIsSilent (const WaveTrace& trace)
{
    // Both extremes have to be exactly 0 in each slot, so a trace that was never written counts as
    // silent too.
    for (int slot = 0; slot < numColumns; ++slot)
        if (minimumAt (trace, slot) != 0.0f || maximumAt (trace, slot) != 0.0f)
            return false;

    return true;
}

// One sample of each of the four signals.
void pushOne (WaveHistory& history, const float (&values)[4])
{
    // push takes one pointer per signal and a sample count, so each value is passed as a run of
    // length 1.
    const float* const signals[4] { values, values + 1, values + 2, values + 3 };
    history.push (signals, 1);
}

void pushSum (WaveHistory& history, float sum)
{
    pushOne (history, { sum, 0.0f, 0.0f, 0.0f });
}

using belro::test::noise;

//==============================================================================
TEST (WaveHistory, startsEmptyWithSixtyFourSamplesPerColumn)
{
    auto history = std::make_unique<WaveHistory>();

    EXPECT_EQ (history->samplesPerColumn.load(), 64);
    EXPECT_EQ (history->writeIndex.load(), 0);
    EXPECT_EQ (history->sampleCounter, 0);
    for (const auto& trace : history->traces)
    {
        EXPECT_TRUE (traceIsSilent (trace));
        EXPECT_EQ (trace.runningMin, 0.0f);
        EXPECT_EQ (trace.runningMax, 0.0f);
    }
}

TEST (WaveHistory, columnLengthSpansAboutTwoSecondsAtEveryRate)
{
    // The counts fit twice the rate divided by 1024, rounded down but at least 1: 48000 gives
    // 93.75 and so 93, and 100 gives 0.2 and so 1. Without the lower bound a column would have no
    // samples.
    const std::pair<double, int> cases[] {
        { 44100.0, 86 }, { 48000.0, 93 }, { 96000.0, 187 }, { 192000.0, 375 }, { 22050.0, 43 }, { 100.0, 1 }
    };

    for (auto [rate, expected] : cases)
    {
        auto history = std::make_unique<WaveHistory>();
        history->prepare (rate);
        EXPECT_EQ (history->samplesPerColumn.load(), expected) << rate;
    }
}

TEST (WaveHistory, aColumnHoldsItsSamplesExtremesWithZeroIncluded)
{
    auto history = std::make_unique<WaveHistory>();
    history->prepare (48000.0);
    const int perColumn = history->samplesPerColumn.load();

    // Starting at 0 mirrors the traces, whose running extremes start there as well, so a column's
    // minimum cannot lie above 0 nor its maximum below.
    float highest = 0.0f, lowest = 0.0f;
    for (int i = 0; i < perColumn; ++i)
    {
        // With 93 samples per column this climbs from 0.1 to 0.1 + 0.5 · 92 / 93, about 0.595, and
        // its mirror image falls as far.
        const float rising = 0.1f + 0.5f * (float) i / (float) perColumn;
        const float falling = -rising;
        const float alternating = (i % 2 == 0 ? 0.3f : -0.2f) * (float) (i + 1) / (float) perColumn;
        highest = std::max (highest, alternating);
        lowest = std::min (lowest, alternating);

        const float values[4] { rising, falling, alternating, 0.0f };
        pushOne (*history, values);
    }

    // The last sample of a column completes it: the index moves on and the counter returns to 0.
    ASSERT_EQ (history->writeIndex.load(), 1);
    EXPECT_EQ (history->sampleCounter, 0);

    const auto& traces = history->traces;
    // The signal never went below 0.1, yet the minimum is 0, because zero is part of each column.
    EXPECT_EQ (minimumAt (traces[0], 0), 0.0f);
    EXPECT_FLOAT_EQ (maximumAt (traces[0], 0), 0.1f + 0.5f * (float) (perColumn - 1) / (float) perColumn);
    EXPECT_FLOAT_EQ (minimumAt (traces[1], 0), -maximumAt (traces[0], 0));
    EXPECT_EQ (maximumAt (traces[1], 0), 0.0f);
    EXPECT_EQ (minimumAt (traces[2], 0), lowest);
    EXPECT_EQ (maximumAt (traces[2], 0), highest);
    EXPECT_EQ (minimumAt (traces[3], 0), 0.0f);
    EXPECT_EQ (maximumAt (traces[3], 0), 0.0f);

    // The running extremes must start over after a column, or its peak would leak into the next
    // one.
    for (const auto& trace : traces)
    {
        EXPECT_EQ (trace.runningMin, 0.0f);
        EXPECT_EQ (trace.runningMax, 0.0f);
    }
}

TEST (WaveHistory, ringReadFromWriteIndexRunsOldestToNewestAfterWrapping)
{
    auto history = std::make_unique<WaveHistory>();
    // At 100 Hz a column is one sample long, so each push completes one and the pushed values
    // number the columns.
    history->prepare (100.0);
    ASSERT_EQ (history->samplesPerColumn.load(), 1);

    const int columnsWritten = numColumns + 300;
    for (int column = 1; column <= columnsWritten; ++column)
        pushSum (*history, (float) column);

    const int start = history->writeIndex.load();
    EXPECT_EQ (start, columnsWritten % numColumns);

    for (int i = 0; i < numColumns; ++i)
    {
        const int slot = (start + i) % numColumns;
        // The first 300 columns have been overwritten, so reading from writeIndex starts with
        // column 301 and ends with the newest, numColumns + 300.
        ASSERT_EQ (maximumAt (history->traces[0], slot), (float) (columnsWritten - numColumns + 1 + i)) << i;
    }
}

TEST (WaveHistory, prepareClearsTheHistory)
{
    auto history = std::make_unique<WaveHistory>();
    history->prepare (48000.0);
    // 1000 samples at 93 per column make 10 columns and leave 70 samples in the next, so prepare
    // has both finished and unfinished data to clear.
    for (int i = 0; i < 1000; ++i)
    {
        const float v = (i % 2 == 0 ? 0.5f : -0.5f);
        const float values[4] { v, v, v, v };
        pushOne (*history, values);
    }
    ASSERT_GT (history->writeIndex.load(), 0);
    ASSERT_GT (history->sampleCounter, 0);

    history->prepare (96000.0);

    EXPECT_EQ (history->writeIndex.load(), 0);
    EXPECT_EQ (history->sampleCounter, 0);
    EXPECT_EQ (history->samplesPerColumn.load(), 187);
    for (const auto& trace : history->traces)
    {
        EXPECT_TRUE (traceIsSilent (trace));
        EXPECT_EQ (trace.runningMin, 0.0f);
        EXPECT_EQ (trace.runningMax, 0.0f);
    }
}

//==============================================================================
// Runs of every length from 1 to a few hundred samples cross column and fifo boundaries at
// every offset; the result must not depend on how the stream was cut.
TEST (DisplayFeed, feedingRunsOfAnyLengthEqualsFeedingSampleBySample)
{
    auto whole = std::make_unique<WaveHistory>();
    auto single = std::make_unique<WaveHistory>();
    auto wholeSpectrum = std::make_unique<SpectrumFeed>();
    auto singleSpectrum = std::make_unique<SpectrumFeed>();
    whole->prepare (44100.0);
    single->prepare (44100.0);

    const auto signals = noise (4, 3 * fftSize + 77, 1.0f, 11);
    juce::Random random (5);
    for (int start = 0; start < signals.getNumSamples();)
    {
        const int run = std::min (signals.getNumSamples() - start, 1 + random.nextInt (300));
        belro::feedDisplay (*whole, *wholeSpectrum, signals.getReadPointer (0, start), signals.getReadPointer (1, start), signals.getReadPointer (2, start), signals.getReadPointer (3, start), run);
        // The second pair gets the same stretch one sample at a time, so both pairs stand at the
        // same point of the stream when they are compared.
        for (int i = start; i < start + run; ++i)
            belro::feedDisplay (*single, *singleSpectrum, signals.getReadPointer (0, i), signals.getReadPointer (1, i), signals.getReadPointer (2, i), signals.getReadPointer (3, i), 1);
        start += run;

        // The editor takes the analyser's block now and then, so later handovers are seen too.
        if (random.nextInt (4) == 0)
        {
            ASSERT_EQ (wholeSpectrum->blockReady.load(), singleSpectrum->blockReady.load()) << start;
            // Both flags are cleared at the same point of the stream, as that moment decides which
            // full fifo becomes the next block.
            wholeSpectrum->blockReady.store (false);
            singleSpectrum->blockReady.store (false);
        }
    }

    EXPECT_EQ (whole->writeIndex.load(), single->writeIndex.load());
    EXPECT_EQ (whole->sampleCounter, single->sampleCounter);
    for (int k = 0; k < 4; ++k)
    {
        // The unfinished column is compared too, since the stream need not end on a column
        // boundary.
        EXPECT_EQ (whole->traces[k].runningMin, single->traces[k].runningMin) << k;
        EXPECT_EQ (whole->traces[k].runningMax, single->traces[k].runningMax) << k;
        for (int slot = 0; slot < numColumns; ++slot)
        {
            ASSERT_EQ (minimumAt (whole->traces[k], slot), minimumAt (single->traces[k], slot)) << k << " " << slot;
            ASSERT_EQ (maximumAt (whole->traces[k], slot), maximumAt (single->traces[k], slot)) << k << " " << slot;
        }
    }

    EXPECT_EQ (wholeSpectrum->fifoIndex, singleSpectrum->fifoIndex);
    for (int i = 0; i < fftSize; ++i)
    {
        ASSERT_EQ (wholeSpectrum->fifo[i], singleSpectrum->fifo[i]) << i;
        ASSERT_EQ (wholeSpectrum->block[i], singleSpectrum->block[i]) << i;
    }
}

// The single-band feed leaves the band traces as feeding them zeros does, bit for bit (the sign
// of a zero included), also when a column began with sounding bands or signed zeros.
TEST (WaveHistory, pushingWithSilentBandsEqualsPushingZerosForThem)
{
    auto withZeros = std::make_unique<WaveHistory>();
    auto withSilentBands = std::make_unique<WaveHistory>();
    withZeros->prepare (44100.0);
    withSilentBands->prepare (44100.0);

    auto signals = noise (4, 20000, 1.0f, 3);
    // Zeros of both signs are planted at every 37th sample: -0 in signals 0 and 2, +0 in signals 1
    // and 3.
    for (int i = 0; i < signals.getNumSamples(); i += 37)
        for (int k = 0; k < 4; ++k)
            signals.setSample (k, i, k % 2 == 0 ? -0.0f : 0.0f);
    const std::vector<float> zeros ((size_t) signals.getNumSamples(), 0.0f);

    auto bits = [] (float value)
    {
        // -0 and 0 are equal under ==, so the bit patterns are compared instead; memcpy reads them
        // without breaking the aliasing rules.
        std::uint32_t b;
        std::memcpy (&b, &value, sizeof (b));
        return b;
    };

    juce::Random random (8);
    for (int start = 0; start < signals.getNumSamples();)
    {
        const int run = std::min (signals.getNumSamples() - start, 1 + random.nextInt (100));
        const float* sum = signals.getReadPointer (0, start);
        if (random.nextInt (3) == 0)
        {
            // Sounding bands now and then, so the silent runs start from other running values.
            const float* const values[4] { sum, signals.getReadPointer (1, start), signals.getReadPointer (2, start), signals.getReadPointer (3, start) };
            // Both histories take this run through push, so they differ only in how the silent
            // runs are fed.
            withZeros->push (values, run);
            withSilentBands->push (values, run);
        }
        else
        {
            // The zeros are read from their beginning for each run, which works because they are
            // all alike and a run has at most 100 samples.
            const float* const values[4] { sum, zeros.data(), zeros.data(), zeros.data() };
            withZeros->push (values, run);
            withSilentBands->pushWithSilentBands (sum, run);
        }
        start += run;

        // Checking after each run finds a wrong sign before the column ends and the running values
        // start over.
        for (int k = 0; k < 4; ++k)
        {
            ASSERT_EQ (bits (withZeros->traces[k].runningMin), bits (withSilentBands->traces[k].runningMin)) << k << " at " << start;
            ASSERT_EQ (bits (withZeros->traces[k].runningMax), bits (withSilentBands->traces[k].runningMax)) << k << " at " << start;
        }
    }

    EXPECT_EQ (withZeros->writeIndex.load(), withSilentBands->writeIndex.load());
    EXPECT_EQ (withZeros->sampleCounter, withSilentBands->sampleCounter);
    for (int k = 0; k < 4; ++k)
        for (int slot = 0; slot < numColumns; ++slot)
        {
            ASSERT_EQ (bits (minimumAt (withZeros->traces[k], slot)), bits (minimumAt (withSilentBands->traces[k], slot))) << k << " " << slot;
            ASSERT_EQ (bits (maximumAt (withZeros->traces[k], slot)), bits (maximumAt (withSilentBands->traces[k], slot))) << k << " " << slot;
        }
}

//==============================================================================
class SpectrumFeedTest : public ::testing::Test
{
protected:
    std::unique_ptr<SpectrumFeed> feed = std::make_unique<SpectrumFeed>();
    // Counts on from one pushSamples call to the next, which keeps value and stream position equal
    // within a test.
    int pushed = 0;

    // Sample n of the stream is n itself, so every block shows where it came from.
    void pushSamples (int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const float sample = (float) pushed++;
            feed->push (&sample, 1);
        }
    }

    // Expects the block to hold fftSize consecutive samples from first on. A failing ASSERT leaves
    // only this helper; the calling test goes on.
    void expectBlockStartsAt (int first)
    {
        for (int i = 0; i < fftSize; ++i)
            ASSERT_EQ (feed->block[i], (float) (first + i)) << i;
    }

    // What the editor does when it finds a block: copy it out, then give it back.
    void takeBlock() { feed->blockReady.store (false, std::memory_order_release); }
};

TEST_F (SpectrumFeedTest, startsEmptyAtFortyEightKilohertz)
{
    EXPECT_EQ (feed->sampleRate.load(), 48000.0);
    EXPECT_EQ (feed->fifoIndex, 0);
    EXPECT_FALSE (feed->blockReady.load());
    EXPECT_EQ (feed->fft.getSize(), fftSize);
    for (int i = 0; i < fftSize; ++i)
        ASSERT_EQ (feed->block[i], 0.0f);
    for (float level : feed->spectrumDb)
        ASSERT_EQ (level, 0.0f);
}

TEST_F (SpectrumFeedTest, aFullFifoIsHandedOverWhenTheNextSampleArrives)
{
    // Filling the fifo does not hand it over. The index rests at fftSize until one more sample
    // comes, which goes to the start of the fifo and leaves the index at 1.
    pushSamples (fftSize);
    EXPECT_FALSE (feed->blockReady.load());
    EXPECT_EQ (feed->fifoIndex, fftSize);

    pushSamples (1);
    EXPECT_TRUE (feed->blockReady.load (std::memory_order_acquire));
    EXPECT_EQ (feed->fifoIndex, 1);
    expectBlockStartsAt (0);
}

TEST_F (SpectrumFeedTest, anEditorThatNeverReadsKeepsTheFirstBlock)
{
    // Four more fifos fill while the flag is set, and none may overwrite the block, because a
    // reader could be copying it.
    pushSamples (5 * fftSize + 1);

    EXPECT_TRUE (feed->blockReady.load());
    expectBlockStartsAt (0);
}

TEST_F (SpectrumFeedTest, aTakenBlockIsReplacedByTheNextFullFifo)
{
    pushSamples (fftSize + 1);
    takeBlock();
    // These complete the second fifo, samples fftSize to 2 · fftSize - 1, and bring the one
    // further sample that triggers its handover.
    pushSamples (fftSize);

    EXPECT_TRUE (feed->blockReady.load());
    expectBlockStartsAt (fftSize);
}

TEST_F (SpectrumFeedTest, aFifoThatFillsWhileTheBlockIsOutIsDropped)
{
    // The second fifo fills while the first block is still out and is lost. Once the block is
    // taken, the third fifo is the next to arrive, so its first sample is 2 · fftSize.
    pushSamples (2 * fftSize + 1);
    takeBlock();
    pushSamples (fftSize);

    expectBlockStartsAt (2 * fftSize);
}

TEST_F (SpectrumFeedTest, prepareRestartsCollectingButKeepsTheLastBlock)
{
    pushSamples (fftSize + 100);
    // Two markers: the value in fftData is to survive prepare, while the level is to be replaced
    // by -100.
    feed->fftData[7] = 3.0f;
    feed->spectrumDb[5] = -20.0f;

    feed->prepare (96000.0);

    EXPECT_EQ (feed->sampleRate.load(), 96000.0);
    EXPECT_EQ (feed->fifoIndex, 0);
    // With the flag cleared, the old samples stay in block but are no longer offered to a reader.
    EXPECT_FALSE (feed->blockReady.load());
    for (float sample : feed->fifo)
        ASSERT_EQ (sample, 0.0f);
    for (float level : feed->spectrumDb)
        ASSERT_EQ (level, -100.0f);
    EXPECT_EQ (feed->fftData[7], 3.0f);
    expectBlockStartsAt (0);
}

//==============================================================================
class ProcessorFeedTest : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse, so the home and JUCE are in place
    // before the processor is constructed and until it is gone.
    belro::test::ScopedTemporaryHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    BelroAudioProcessor processor;
    int seed = 1;

    void prepare (double sampleRate, int blockSize = 512)
    {
        // The channel layout is set first, since prepareToPlay takes only the rate and the block
        // size.
        processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
    }

    void processNoise (int numSamples, int blockSize = 512)
    {
        // The last block takes the remainder: 1000 samples become blocks of 512 and 488.
        for (int done = 0; done < numSamples; done += blockSize)
        {
            auto buffer = noise (2, std::min (blockSize, numSamples - done), 0.5f, seed++);
            process (buffer);
        }
    }

    const WaveTrace& trace (int index) const { return processor.waveHistory.traces[index]; }
};

// At 93 samples per column this completes 1032 columns, roughly the whole span of the history.
constexpr int twoSecondsAt48k = 96000;

TEST_F (ProcessorFeedTest, singleBandModeLeavesTheBandTracesAtZero)
{
    // For this parameter 1 selects the single band and 0 the three bands.
    setParameter (processor, "bandMode", 1.0f);
    prepare (48000.0);
    processNoise (twoSecondsAt48k);

    EXPECT_FALSE (traceIsSilent (trace (0)));
    for (int band = 1; band <= 3; ++band)
        EXPECT_TRUE (traceIsSilent (trace (band))) << band;
}

TEST_F (ProcessorFeedTest, aMutedBandsTraceStaysZeroWhileTheOthersMove)
{
    for (int muted = 1; muted <= 3; ++muted)
    {
        SCOPED_TRACE (muted);
        setParameter (processor, "bandMode", 0.0f);
        for (int band = 1; band <= 3; ++band)
            setParameter (processor, "muteBand" + juce::String (band), band == muted ? 1.0f : 0.0f);

        // Preparing again clears what the previous round left in the traces; otherwise a band
        // muted now could still show old columns.
        prepare (48000.0);
        processNoise (twoSecondsAt48k);

        for (int band = 1; band <= 3; ++band)
            EXPECT_EQ (traceIsSilent (trace (band)), band == muted) << band;
    }
}

TEST_F (ProcessorFeedTest, theSumTraceIsTheSumOfTheAudibleBands)
{
    setParameter (processor, "bandMode", 0.0f);
    // With band 2 soloed it is the only audible one, so the sum has to equal its trace exactly.
    setParameter (processor, "soloBand2", 1.0f);
    prepare (48000.0);
    processNoise (twoSecondsAt48k);

    // Two silent traces would be equal as well, so band 2 must first be shown to carry sound.
    ASSERT_FALSE (traceIsSilent (trace (2)));
    for (int slot = 0; slot < numColumns; ++slot)
    {
        ASSERT_EQ (minimumAt (trace (0), slot), minimumAt (trace (2), slot)) << slot;
        ASSERT_EQ (maximumAt (trace (0), slot), maximumAt (trace (2), slot)) << slot;
    }
}

TEST_F (ProcessorFeedTest, hundredSamplesAtFortyEightKilohertzCompleteOneColumn)
{
    prepare (48000.0);
    // 93 samples complete a column and 7 begin the next, while the analyser collects the same 100
    // in its fifo.
    processNoise (100);

    EXPECT_EQ (processor.waveHistory.samplesPerColumn.load(), 93);
    EXPECT_EQ (processor.waveHistory.writeIndex.load(), 1);
    EXPECT_EQ (processor.waveHistory.sampleCounter, 7);
    EXPECT_EQ (processor.analyzer.fifoIndex, 100);
}

TEST_F (ProcessorFeedTest, bypassFreezesTheHistoryAndTheAnalyser)
{
    prepare (48000.0);
    processNoise (1000);
    const int writeIndex = processor.waveHistory.writeIndex.load();
    const int sampleCounter = processor.waveHistory.sampleCounter;
    const int fifoIndex = processor.analyzer.fifoIndex;

    // For this parameter 0 is the value that switches bypass on.
    setParameter (processor, "bypass", 0.0f);
    processNoise (4 * fftSize);

    EXPECT_EQ (processor.waveHistory.writeIndex.load(), writeIndex);
    EXPECT_EQ (processor.waveHistory.sampleCounter, sampleCounter);
    EXPECT_EQ (processor.analyzer.fifoIndex, fifoIndex);
    EXPECT_FALSE (processor.analyzer.blockReady.load());
    // The peaks are still measured in bypass, and they agree because the audio passes at its own
    // level.
    EXPECT_GT (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.outputPeak.load(), processor.inputPeak.load());
}

TEST_F (ProcessorFeedTest, prepareResetsTheFeedForTheNewRate)
{
    prepare (48000.0);
    processNoise (3 * fftSize);
    // A block has to be waiting here, or the cleared flag after the second prepare would prove
    // nothing.
    ASSERT_TRUE (processor.analyzer.blockReady.load());

    prepare (44100.0);

    EXPECT_EQ (processor.waveHistory.samplesPerColumn.load(), 86);
    EXPECT_EQ (processor.waveHistory.writeIndex.load(), 0);
    EXPECT_TRUE (traceIsSilent (trace (0)));
    EXPECT_EQ (processor.analyzer.sampleRate.load(), 44100.0);
    EXPECT_EQ (processor.analyzer.fifoIndex, 0);
    EXPECT_FALSE (processor.analyzer.blockReady.load());
    EXPECT_EQ (processor.analyzer.spectrumDb[0], -100.0f);
}

TEST_F (ProcessorFeedTest, releaseResourcesLeavesTheFeedAlone)
{
    prepare (48000.0);
    processNoise (1000);
    const int writeIndex = processor.waveHistory.writeIndex.load();
    // writeIndex names the next slot to be written: after 1000 samples it is 10, so the newest
    // finished column is in slot 9.
    const float newest = maximumAt (trace (0), writeIndex - 1);

    processor.releaseResources();

    EXPECT_EQ (processor.waveHistory.writeIndex.load(), writeIndex);
    EXPECT_EQ (maximumAt (trace (0), writeIndex - 1), newest);
    EXPECT_EQ (processor.analyzer.fifoIndex, 1000);
}

TEST_F (ProcessorFeedTest, peaksAreTheBlockBeforeInputGainAndTheFinishedBlock)
{
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
    EXPECT_EQ (processor.outputPeak.load(), 0.0f);

    setParameter (processor, "inputGain", 6.0f);
    setParameter (processor, "outputGain", -3.0f);
    prepare (48000.0);

    for (int block = 0; block < 20; ++block)
    {
        // The input is kept because process overwrites its buffer. The input peak has to match
        // this copy, so it must be measured before the input gain is applied.
        const auto input = noise (2, 512, 0.25f, block + 1);
        auto buffer = input;
        process (buffer);

        ASSERT_EQ (processor.inputPeak.load(), input.getMagnitude (0, 512));
        ASSERT_EQ (processor.outputPeak.load(), buffer.getMagnitude (0, 512));
    }

    EXPECT_NE (processor.outputPeak.load(), processor.inputPeak.load());
}

TEST_F (ProcessorFeedTest, snapshotFieldsChangeOnlyWhenTheAudioThreadReadsTheParameters)
{
    setParameter (processor, "bandMode", 0.0f);
    setParameter (processor, "threshold", -12.0f);
    // Setting a parameter does not touch the snapshot, which holds its initial values until
    // prepare reads the parameters.
    EXPECT_FALSE (processor.snapshot.multiBand.load());
    EXPECT_EQ (processor.snapshot.threshold.load(), 0.0f);

    prepare (48000.0);
    EXPECT_TRUE (processor.snapshot.multiBand.load());
    EXPECT_FLOAT_EQ (processor.snapshot.threshold.load(), -12.0f);

    setParameter (processor, "bandMode", 1.0f);
    // A second change, made while prepared, waits for the next processed block; 64 samples are
    // enough to bring it over.
    setParameter (processor, "threshold", -30.0f);
    EXPECT_TRUE (processor.snapshot.multiBand.load());
    EXPECT_FLOAT_EQ (processor.snapshot.threshold.load(), -12.0f);

    processNoise (64);
    EXPECT_FALSE (processor.snapshot.multiBand.load());
    EXPECT_FLOAT_EQ (processor.snapshot.threshold.load(), -30.0f);
}
} // namespace
