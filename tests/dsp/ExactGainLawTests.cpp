#include "dsp/ExactGainLaw.h"
#include "dsp/TransientShaper.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

namespace egl = belro::exactgainlaw;

namespace
{
std::uint32_t bitsOf (float x)
{
    return egl::bitsOf (x);
}

float fromBits (std::uint32_t bits)
{
    return egl::floatFromBits (bits);
}

float libraryLog10 (float x)
{
    return (float) std::log10 ((double) x);
}

float libraryPow10 (float y)
{
    return (float) std::pow (10.0, (double) y);
}

// Equal bits, or NaN both.
bool same (float a, float b)
{
    return bitsOf (a) == bitsOf (b) || (std::isnan (a) && std::isnan (b));
}

// count floats on each side of x (x included), within [low, high] by bits.
void addNeighbours (std::vector<float>& values, float x, int count, std::uint32_t low, std::uint32_t high)
{
    const auto centre = (std::int64_t) bitsOf (x);
    for (std::int64_t b = centre - count; b <= centre + count; ++b)
        if (b >= (std::int64_t) low && b <= (std::int64_t) high)
            values.push_back (fromBits ((std::uint32_t) b));
}

std::vector<float> log10Inputs()
{
    constexpr std::uint32_t aboveOne = 0x3f800001u, largest = 0x7f7fffffu;
    std::vector<float> values;
    for (std::uint32_t b = aboveOne; b <= largest; b += 357)
        values.push_back (fromBits (b));
    for (std::uint32_t b = aboveOne; b < aboveOne + 100000; ++b)
        values.push_back (fromBits (b));
    for (int k = 0; k <= 127; ++k)
        addNeighbours (values, std::ldexp (1.0f, k), 50, aboveOne, largest);
    for (float p = 10.0f; p < FLT_MAX / 10.0f; p *= 10.0f)
        addNeighbours (values, p, 50, aboveOne, largest);
    addNeighbours (values, FLT_MAX, 1000, aboveOne, largest);
    return values;
}

std::vector<float> pow10Inputs()
{
    std::vector<float> values;
    for (std::uint32_t b = 0; b <= 0x3f800000u; b += 709)
    {
        values.push_back (fromBits (b));
        values.push_back (-fromBits (b));
    }
    for (const float y : { 1.0f, 0.5f, 0.25f, 0.05f, 1.0e-3f, 1.0e-7f, 1.0e-20f, FLT_MIN, FLT_TRUE_MIN })
    {
        addNeighbours (values, y, 1000, 0, 0x3f800000u);
        addNeighbours (values, -y, 1000, 0x80000000u, 0xbf800000u);
    }
    values.push_back (0.0f);
    values.push_back (-0.0f);
    return values;
}
// The formula as it reads, with the C library's double functions.
float plainGainTarget (float transientRatio, float sustainRatio, float transientAmount, float lengthAmount)
{
    const float transientDb = 20.0f * (float) std::log10 ((double) transientRatio);
    const float sustainDb = 20.0f * (float) std::log10 ((double) sustainRatio);
    const float gainDb = juce::jlimit (-20.0f, 20.0f, std::max (sustainDb, 0.0f) * lengthAmount * 0.85f + std::max (transientDb, 0.0f) * transientAmount * 0.745f);
    return (float) std::pow (10.0, (double) (gainDb * 0.05f));
}
} // namespace

TEST (ExactGainLaw, log10RoundsAsTheLibraryDoubleLogarithmAboveOne)
{
    const auto inputs = log10Inputs();
    ASSERT_GT (inputs.size(), 3000000u);
    for (const float x : inputs)
        ASSERT_EQ (bitsOf (belro::exactLog10 (x)), bitsOf (libraryLog10 (x))) << std::hexfloat << x;
}

TEST (ExactGainLaw, pow10RoundsAsTheLibraryDoublePowerWithinOne)
{
    const auto inputs = pow10Inputs();
    ASSERT_GT (inputs.size(), 3000000u);
    for (const float y : inputs)
        ASSERT_EQ (bitsOf (belro::exactPow10 (y)), bitsOf (libraryPow10 (y))) << std::hexfloat << y;
}

// Distance of a double from the nearest point halfway between two floats, in units in its last place.
std::uint32_t unitsFromHalfway (double v)
{
    const auto dropped = (std::uint32_t) egl::bitsOf (v) & 0x1fffffffu;
    return dropped > (1u << 28) ? dropped - (1u << 28) : (1u << 28) - dropped;
}

// The results close to halfway between two floats are the ones a small error would round the
// other way: within the band they take the careful evaluation, just outside it the fast one.
TEST (ExactGainLaw, resultsNearAFloatHalfwayRoundAsTheLibrary)
{
    const std::uint32_t near = 4 * egl::halfwayBand;
    int logCases = 0, powCases = 0;
    for (std::uint32_t b = 0x3f800001u; b <= 0x7f7fffffu; b += 37)
    {
        const float x = fromBits (b);
        if (unitsFromHalfway (std::log10 ((double) x)) < near)
        {
            ++logCases;
            ASSERT_EQ (bitsOf (belro::exactLog10 (x)), bitsOf (libraryLog10 (x))) << std::hexfloat << x;
        }
    }
    for (std::uint32_t b = 0x3c000000u; b <= 0x3f800000u; b += 7)
    {
        for (const float y : { fromBits (b), -fromBits (b) })
        {
            if (unitsFromHalfway (std::pow (10.0, (double) y)) < near)
            {
                ++powCases;
                ASSERT_EQ (bitsOf (belro::exactPow10 (y)), bitsOf (libraryPow10 (y))) << std::hexfloat << y;
            }
        }
    }
    EXPECT_GT (logCases, 10000);
    EXPECT_GT (powCases, 10000);
}

// Every input whose library result lies within 2 units in the last place of a float halfway
// point, as belro-exact-gain-law-check lists them: the hardest cases for the careful evaluation.
TEST (ExactGainLaw, theHardestInputsRoundAsTheLibrary)
{
    for (const float x : { 0x1.f451d2p+5f, 0x1.0f399cp+7f, 0x1.7bdb9p+12f, 0x1.fe9bb8p+28f, 0x1.f190ecp+46f, 0x1.c21fd2p+59f, 0x1.9be058p+65f, 0x1.0acfc8p+67f, 0x1.4d83bap+70f, 0x1.207a4ap+76f, 0x1.b25878p+95f, 0x1.c6c5cep+127f })
        EXPECT_EQ (bitsOf (belro::exactLog10 (x)), bitsOf (libraryLog10 (x))) << std::hexfloat << x;
    for (const float y : { 0x1.62623ep-20f, -0x1.bcb7b2p-27f, -0x1.4d89c6p-25f, -0x1.898cb8p-10f, -0x1.46110cp-1f })
        EXPECT_EQ (bitsOf (belro::exactPow10 (y)), bitsOf (libraryPow10 (y))) << std::hexfloat << y;
}

TEST (ExactGainLaw, positiveLog10OfAPairIsTheLargerOfTheLibraryLogarithmAndZeroInEachLane)
{
    auto expected = [] (float x)
    { return std::max (libraryLog10 (x), 0.0f); };

    std::vector<float> values;
    for (std::uint32_t b = 0; b <= 0x7f7fffffu; b += 1021)
        values.push_back (fromBits (b));
    const auto aboveOne = log10Inputs();
    values.insert (values.end(), aboveOne.begin(), aboveOne.begin() + 200000);
    const float inf = std::numeric_limits<float>::infinity();
    for (const float x : { 0.0f, -0.0f, 1.0f, FLT_TRUE_MIN, FLT_MAX, -1.0f, -FLT_MAX, inf, -inf, std::numeric_limits<float>::quiet_NaN() })
        for (int k = 0; k < 64; ++k)
            values.push_back (x);

    std::mt19937 random (7);
    std::uniform_int_distribution<size_t> any (0, values.size() - 1);
    for (const float a : values)
    {
        const float b = values[any (random)];
        const auto logs = belro::exactPositiveLog10 (a, b);
        ASSERT_TRUE (same (logs.a, expected (a))) << std::hexfloat << a << " " << b;
        ASSERT_TRUE (same (logs.b, expected (b))) << std::hexfloat << a << " " << b;
    }
}

TEST (ExactGainLaw, inputsOutsideTheirRangeGiveTheLibraryResults)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const float x : { 1.0f, 0.999f, 0.5f, 1.0e-7f, FLT_TRUE_MIN, 0.0f, -0.0f, -2.0f, inf, -inf, nan })
        EXPECT_TRUE (same (belro::exactLog10 (x), libraryLog10 (x))) << x;
    for (const float y : { 1.0000001f, -1.0000001f, 1.5f, -7.0f, 38.0f, -45.0f, 60.0f, inf, -inf, nan })
        EXPECT_TRUE (same (belro::exactPow10 (y), libraryPow10 (y))) << y;
}

TEST (ExactGainLaw, shaperTargetsEqualThePlainFormula)
{
    std::mt19937 random (20261225);
    std::uniform_real_distribution<float> exponent (-9.0f, 0.0f);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    std::uniform_int_distribution<int> pick (0, 15);
    // Ratios as the followers give them: (a + 1e-7) / (b + 1e-7) of envelopes from silence to full scale.
    auto envelope = [&]
    { return pick (random) == 0 ? 0.0f : std::pow (10.0f, exponent (random)); };
    auto ratio = [&]
    { return (envelope() + 1.0e-7f) / (envelope() + 1.0e-7f); };

    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> specialRatios { 1.0f, std::nextafter (1.0f, 2.0f), std::nextafter (1.0f, 0.0f), 0.0f, -0.0f, 1.0e7f, 1.0e8f, FLT_MAX, inf, -1.0f, std::numeric_limits<float>::quiet_NaN() };
    const std::vector<float> specialAmounts { 0.0f, 1.0f, -1.0f, 0.5f, -0.8f, 1.0e-6f };

    belro::TransientShaper shaper;
    auto check = [&] (float transientRatio, float sustainRatio)
    {
        const float expected = plainGainTarget (transientRatio, sustainRatio, shaper.transientAmount, shaper.lengthAmount);
        ASSERT_TRUE (same (shaper.exactGainTarget (transientRatio, sustainRatio), expected))
            << transientRatio << " " << sustainRatio << " amounts " << shaper.transientAmount << " " << shaper.lengthAmount;
    };

    for (const float transientAmount : specialAmounts)
        for (const float lengthAmount : specialAmounts)
        {
            shaper.transientAmount = transientAmount;
            shaper.lengthAmount = lengthAmount;
            for (const float t : specialRatios)
                for (const float s : specialRatios)
                    check (t, s);
            for (int i = 0; i < 2000; ++i)
                check (ratio(), ratio());
        }

    for (int i = 0; i < 1000000; ++i)
    {
        shaper.transientAmount = pick (random) == 0 ? 0.0f : unit (random);
        shaper.lengthAmount = pick (random) == 0 ? 0.0f : unit (random);
        check (ratio(), ratio());
    }
}
