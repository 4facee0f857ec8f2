#pragma once

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace belro
{
/** Min/max columns of one signal. */
struct WaveTrace
{
    static constexpr int numColumns = 1024;

    float minima[numColumns] {};
    float maxima[numColumns] {};
    float runningMin = 0.0f;
    float runningMax = 0.0f;
};

/** About two seconds of the shaped signal: trace 0 the sum, traces 1-3 the bands. */
struct WaveHistory
{
    WaveTrace traces[4];
    int writeIndex = 0;
    int sampleCounter = 0;
    int samplesPerColumn = 64;

    void prepare (double sampleRate) noexcept;
    void push (const float (&values)[4]) noexcept;
};

/** Collects the shaped signal and hands 2048-sample blocks to the editor's analyser. */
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
    double sampleRate = 48000.0;

    void prepare (double newSampleRate) noexcept;
    void push (float sample) noexcept;
};

/** One sample of the display feed, called by the shaping stage after its gains are applied. */
inline void feedDisplay (WaveHistory& history, SpectrumFeed& analyzer, float sum, float low, float mid, float high) noexcept
{
    const float values[4] { sum, low, mid, high };
    history.push (values);
    analyzer.push (sum);
}
} // namespace belro
