/*
 * Compares array versions of power, tanh and the shaper's gain law with plain scalar formulas.
 * Results are held to error bounds, but have to be exact where a gain rests at 1 or at a limit.
 * The gain law also flags its exact targets and reports close neighbours, and the test works out
 * both answers again from the formula and the returned targets.
 */
#include "dsp/VectorMath.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cmath>
#include <vector>

namespace vm = belro::vectormath;

namespace
{
// Spaces the values by a constant factor: 10001 values from 0.001 to 10000 grow by about 1.0016 at
// each step. It divides by count - 1, so count has to be at least 2, and low and high must be
// positive.
std::vector<float> logarithmicRange (float low, float high, int count)
{
    std::vector<float> values ((size_t) count);
    for (int i = 0; i < count; ++i)
        values[(size_t) i] = low * std::pow (high / low, (float) i / (float) (count - 1));
    return values;
}

// power is exp (p · log x) in single precision, so its error grows with |p · log x|: about 1e-6 at 1e4.
TEST (VectorMath, powerIsWithinAMillionthRelativeAndKeepsOneExact)
{
    // Odd lengths exercise the padded last group.
    auto values = logarithmicRange (1.0e-3f, 1.0e4f, 10001);
    // The 1 goes last, into the incomplete group of the 10002 values. Its logarithm is 0, so the
    // result has to be exactly 1.
    values.push_back (1.0f);
    const auto input = values;
    vm::power (values.data(), (int) values.size(), -0.8333333f);

    for (size_t i = 0; i < values.size(); ++i)
    {
        const float expected = std::pow (input[i], -0.8333333f);
        ASSERT_NEAR (values[i], expected, 1.5e-6f * expected) << input[i];
    }
    EXPECT_EQ (values.back(), 1.0f);
}

TEST (VectorMath, tanhIsWithinAMillionthAndSaturatesCleanly)
{
    auto values = logarithmicRange (1.0e-4f, 60.0f, 5003);
    values.push_back (0.0f);
    const auto input = values;
    vm::tanhPositive (values.data(), (int) values.size());

    for (size_t i = 0; i < values.size(); ++i)
        ASSERT_NEAR (values[i], std::tanh (input[i]), 1.0e-6f) << input[i];
    // The second to last value is the top of the range, near 60, where tanh rounds to 1 in single
    // precision.
    EXPECT_EQ (values[values.size() - 2], 1.0f);
}

// The gain law against its plain formula: 10^(limit (max (20 log10 s, 0) · L · 0.85 + max (20 log10 t, 0) · T · 0.745) / 20).
struct GainLawCase
{
    float transientAmount, lengthAmount;
};

class ShaperGainTargets : public ::testing::TestWithParam<GainLawCase>
{
};

TEST_P (ShaperGainTargets, matchTheFormulaAndFlagExactTargetsAndCloseNeighbours)
{
    const auto amounts = GetParam();
    const float limitLow = std::pow (10.0f, -1.0f), limitHigh = std::pow (10.0f, 1.0f);
    // From a total of 20.0002 dB on, a target is flagged as exactly at its limit; neighbours
    // within a relative 4.0e-6 count as close.
    const vm::ShaperGainLaw law { amounts.transientAmount, amounts.lengthAmount, 0.745f, 0.85f, 20.0f, 20.0002f, limitLow, limitHigh, 4.0e-6f };

    // A count of 61 leaves the last group incomplete; the arrays hold 64 entries, with neutral
    // ratios of 1 after the end.
    constexpr int n = 61;
    juce::Random random (17);
    float transientRatios[64], sustainRatios[64];
    for (int i = 0; i < 64; ++i)
    {
        // Ratios below, at and above 1, up to far beyond the limits.
        transientRatios[i] = i >= n ? 1.0f : (i % 7 == 0 ? 1.0f : std::exp (8.0f * random.nextFloat() - 2.0f));
        sustainRatios[i] = i >= n ? 1.0f : (i % 5 == 0 ? 0.5f : std::exp (3.0f * random.nextFloat() - 1.0f));
    }
    // Two equal neighbours must be reported.
    transientRatios[30] = transientRatios[31];
    sustainRatios[30] = sustainRatios[31];

    // The targets are shifted by one so that the first has a neighbour before it, here an exact
    // gain of 1.
    float targets[65], exact[65];
    targets[0] = 1.0f;
    exact[0] = 1.0f;
    const bool needsExact = vm::shaperGainTargets (transientRatios, sustainRatios, targets + 1, exact + 1, n, law);

    bool anyInexactNeighbours = false;
    for (int i = 0; i < n; ++i)
    {
        const float transientDb = std::max (20.0f * std::log10 (transientRatios[i]), 0.0f) * amounts.transientAmount;
        const float lengthDb = std::max (20.0f * std::log10 (sustainRatios[i]), 0.0f) * amounts.lengthAmount;
        const float gainDb = lengthDb * 0.85f + transientDb * 0.745f;
        const float expected = std::pow (10.0f, juce::jlimit (-20.0f, 20.0f, gainDb) * 0.05f);
        const float target = targets[i + 1];
        ASSERT_NEAR (target, expected, 2.0e-6f * expected) << i;

        const bool zeroDb = transientDb == 0.0f && lengthDb == 0.0f;
        if (zeroDb)
            EXPECT_EQ (target, 1.0f) << i;
        if (std::abs (gainDb) > 20.001f)
            EXPECT_EQ (target, gainDb > 0.0f ? limitHigh : limitLow) << i;
        EXPECT_EQ (exact[i + 1] > 0.0f, zeroDb || std::abs (gainDb) >= 20.0002f) << i;

        const bool close = std::abs (target - targets[i]) <= 4.0e-6f * target;
        // Close neighbours count unless both are exact. With both amounts at 0 each target is an
        // exact 1, so nothing may be reported.
        anyInexactNeighbours = anyInexactNeighbours || (close && ! (exact[i + 1] > 0.0f && exact[i] > 0.0f));
    }
    EXPECT_EQ (needsExact, anyInexactNeighbours);
}

INSTANTIATE_TEST_SUITE_P (Amounts, ShaperGainTargets, ::testing::Values (GainLawCase { 0.7f, 0.6f }, GainLawCase { -1.0f, 1.0f }, GainLawCase { 1.0f, -0.4f }, GainLawCase { 0.0f, 0.9f }, GainLawCase { 0.0f, 0.0f }));
} // namespace
