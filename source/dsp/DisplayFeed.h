#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#endif

namespace belro
{
/** Min/max columns of one signal.

    The columns are atomics because the editor reads them while the audio thread writes them;
    relaxed loads and stores compile to plain moves. The running values are the audio thread's
    own accumulators and stay plain, so they can live in registers while a block is fed.
*/
struct WaveTrace
{
    static constexpr int numColumns = 1024;

    std::atomic<float> minima[numColumns] {};
    std::atomic<float> maxima[numColumns] {};
    float runningMin = 0.0f;
    float runningMax = 0.0f;
};

/** About two seconds of the shaped signal: trace 0 the sum, traces 1-3 the bands.

    Written by the audio thread only; sampleCounter is its private count. A reader that loads
    writeIndex with acquire ordering finds every column before it complete, unless the writer has
    come round the ring since; a column being written at that moment may be torn, which costs the
    display one frame at most.
*/
struct WaveHistory
{
    WaveTrace traces[4];
    std::atomic<int> writeIndex { 0 };
    int sampleCounter = 0;
    std::atomic<int> samplesPerColumn { 64 };

    void prepare (double sampleRate) noexcept;

    /** Feeds numSamples samples of the four signals, exactly as feeding them one by one would. */
    void push (const float* const (&values)[4], int numSamples) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;

        bandsExtendedByZero = false;
        for (int start = 0; start < numSamples;)
        {
            const int perColumn = samplesPerColumn.load (relaxed);
            const int run = std::min (numSamples - start, std::max (perColumn - sampleCounter, 1));

            extendAll (values, start, run);

            start += run;
            sampleCounter += run;
            if (sampleCounter >= perColumn)
                finishColumn();
        }
    }

    /** Feeds numSamples samples of the sum with the three bands silent, exactly as push with
        signals of zeros for the bands would. */
    void pushWithSilentBands (const float* sum, int numSamples) noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;

        for (int start = 0; start < numSamples;)
        {
            const int perColumn = samplesPerColumn.load (relaxed);
            const int run = std::min (numSamples - start, std::max (perColumn - sampleCounter, 1));

            extend (traces[0], sum + start, run);
            // Extending by +0 keeps a running value beyond it on its side and makes any other +0;
            // more zeros change nothing, so one comparison serves the whole run, and after it
            // nothing is left to change until push feeds the bands again (a column's end and
            // prepare leave +0, which the comparison keeps).
            if (! bandsExtendedByZero)
            {
                for (int k = 1; k < 4; ++k)
                {
                    auto& trace = traces[k];
                    trace.runningMin = trace.runningMin < 0.0f ? trace.runningMin : 0.0f;
                    trace.runningMax = trace.runningMax > 0.0f ? trace.runningMax : 0.0f;
                }
                bandsExtendedByZero = true;
            }

            start += run;
            sampleCounter += run;
            if (sampleCounter >= perColumn)
                finishColumn();
        }
    }

private:
    // Whether pushWithSilentBands has extended the band traces by zero since push last fed them.
    bool bandsExtendedByZero = false;

    // The four traces' runs at once where SSE2 is available, so the lanes of all four are folded
    // together in one transposition (a fixed cost per run, which short blocks pay at every block).
    // The same comparisons in the same order as extend.
    void extendAll (const float* const (&values)[4], int start, int numSamples) noexcept
    {
#if defined(__SSE2__) || defined(_M_X64)
        if (numSamples >= 8)
        {
            __m128 low[4], high[4];
            for (int k = 0; k < 4; ++k)
            {
                low[k] = _mm_set1_ps (traces[k].runningMin);
                high[k] = _mm_set1_ps (traces[k].runningMax);
            }

            int i = 0;
            for (; i + 4 <= numSamples; i += 4)
                for (int k = 0; k < 4; ++k)
                {
                    const __m128 v = _mm_loadu_ps (values[k] + start + i);
                    low[k] = _mm_min_ps (low[k], v);
                    high[k] = _mm_max_ps (high[k], v);
                }

            // After the transposition vector j holds lane j of every trace; taking the lanes in
            // order keeps the first extreme found, as std::min and std::max of a list do.
            _MM_TRANSPOSE4_PS (low[0], low[1], low[2], low[3]);
            _MM_TRANSPOSE4_PS (high[0], high[1], high[2], high[3]);
            __m128 lowest = low[0], highest = high[0];
            for (int j = 1; j < 4; ++j)
            {
                lowest = _mm_min_ps (low[j], lowest);
                highest = _mm_max_ps (high[j], highest);
            }

            alignas (16) float lows[4], highs[4];
            _mm_store_ps (lows, lowest);
            _mm_store_ps (highs, highest);
            for (int k = 0; k < 4; ++k)
            {
                for (int j = i; j < numSamples; ++j)
                {
                    lows[k] = std::min (values[k][start + j], lows[k]);
                    highs[k] = std::max (values[k][start + j], highs[k]);
                }
                traces[k].runningMin = lows[k];
                traces[k].runningMax = highs[k];
            }
            return;
        }
#endif
        for (int k = 0; k < 4; ++k)
            extend (traces[k], values[k] + start, numSamples);
    }

    // The extremes of a run, four samples at a time where SSE2 is available; only the sign of a
    // zero may differ from taking them one by one.
    static void extend (WaveTrace& trace, const float* samples, int numSamples) noexcept
    {
        float lowest = trace.runningMin, highest = trace.runningMax;
        int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
        if (numSamples >= 8)
        {
            __m128 low = _mm_set1_ps (lowest), high = _mm_set1_ps (highest);
            for (; i + 4 <= numSamples; i += 4)
            {
                const __m128 v = _mm_loadu_ps (samples + i);
                low = _mm_min_ps (low, v);
                high = _mm_max_ps (high, v);
            }

            alignas (16) float lows[4], highs[4];
            _mm_store_ps (lows, low);
            _mm_store_ps (highs, high);
            lowest = std::min ({ lows[0], lows[1], lows[2], lows[3] });
            highest = std::max ({ highs[0], highs[1], highs[2], highs[3] });
        }
#endif
        for (; i < numSamples; ++i)
        {
            lowest = std::min (samples[i], lowest);
            highest = std::max (samples[i], highest);
        }

        trace.runningMin = lowest;
        trace.runningMax = highest;
    }

    void finishColumn() noexcept
    {
        constexpr auto relaxed = std::memory_order_relaxed;
        const int slot = writeIndex.load (relaxed);
        for (auto& trace : traces)
        {
            trace.minima[slot].store (trace.runningMin, relaxed);
            trace.maxima[slot].store (trace.runningMax, relaxed);
            trace.runningMin = 0.0f;
            trace.runningMax = 0.0f;
        }

        writeIndex.store ((slot + 1) % WaveTrace::numColumns, std::memory_order_release);
        sampleCounter = 0;
    }
};

/** Collects the shaped signal and hands 2048-sample blocks to the editor's analyser.

    fifo and fifoIndex belong to the audio thread; block is written only while blockReady is false
    and read by the editor only after it has seen blockReady true (release/acquire); fftData and
    spectrumDb belong to the editor. sampleRate is atomic since prepareToPlay may run while an
    editor is open.
*/
struct SpectrumFeed
{
    static constexpr int fftOrder = 11;
    static constexpr int fftSize = 1 << fftOrder;

    juce::dsp::FFT fft { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    float fifo[fftSize] {};
    float block[fftSize] {};
    float fftData[2 * fftSize] {};
    float spectrumDb[fftSize / 2] {};
    int fifoIndex = 0;
    std::atomic<bool> blockReady { false };
    std::atomic<double> sampleRate { 48000.0 };

    void prepare (double newSampleRate) noexcept;

    /** Feeds numSamples samples, exactly as feeding them one by one would. */
    void push (const float* samples, int numSamples) noexcept
    {
        for (int start = 0; start < numSamples;)
        {
            if (fifoIndex == fftSize)
            {
                // Acquire pairs with the editor's release when it has finished copying the previous block.
                if (! blockReady.load (std::memory_order_acquire))
                {
                    std::copy (std::begin (fifo), std::end (fifo), std::begin (block));
                    blockReady.store (true, std::memory_order_release);
                }

                fifoIndex = 0;
            }

            const int run = std::min (numSamples - start, fftSize - fifoIndex);
            std::copy (samples + start, samples + start + run, fifo + fifoIndex);
            fifoIndex += run;
            start += run;
        }
    }
};

/** The display feed for numSamples samples of each signal, called by the shaping stage after its
    gains are applied. */
inline void feedDisplay (WaveHistory& history, SpectrumFeed& analyzer, const float* sum, const float* low, const float* mid, const float* high, int numSamples) noexcept
{
    const float* const values[4] { sum, low, mid, high };
    history.push (values, numSamples);
    analyzer.push (sum, numSamples);
}

/** feedDisplay with the three band signals silent. */
inline void feedDisplayWithSilentBands (WaveHistory& history, SpectrumFeed& analyzer, const float* sum, int numSamples) noexcept
{
    history.pushWithSilentBands (sum, numSamples);
    analyzer.push (sum, numSamples);
}
} // namespace belro
