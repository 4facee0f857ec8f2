#include "dsp/RoundedDecimal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
float fromBits (std::uint32_t bits)
{
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

std::uint32_t bitsOf (float value)
{
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// Equal bits, or NaN for both.
::testing::AssertionResult sameFloat (float actual, float expected, float input)
{
    if (bitsOf (actual) == bitsOf (expected) || (std::isnan (actual) && std::isnan (expected)))
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "at " << input << " (bits " << std::hex << bitsOf (input) << "): " << actual << " instead of " << expected;
}

float libraryLog10 (float x) { return (float) std::log10 ((double) x); }
float libraryExp10 (float y) { return (float) std::pow (10.0, (double) y); }

const float specials[] { 0.0f, -0.0f, 1.0f, -1.0f, 10.0f, 0.1f, 100.0f, 1.0e-7f, 2.0f, 0.5f, 1.5f, -1.5f, 40.0f, -40.0f, 1.0e-45f, 1.0e-40f, std::numeric_limits<float>::min(), std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };

// Every 997th float over all positive floats, and a dense run round 1, where the logarithm
// crosses 0: the detector ratios the shaper takes lie anywhere in between.
TEST (RoundedDecimal, log10GivesTheLibrarysFloatBitForBit)
{
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 997)
        ASSERT_TRUE (sameFloat (belro::rounded::log10 (fromBits (bits)), libraryLog10 (fromBits (bits)), fromBits (bits)));

    for (std::uint32_t bits = bitsOf (0.99f); bits < bitsOf (1.01f); ++bits)
        ASSERT_TRUE (sameFloat (belro::rounded::log10 (fromBits (bits)), libraryLog10 (fromBits (bits)), fromBits (bits)));

    for (float x : specials)
        EXPECT_TRUE (sameFloat (belro::rounded::log10 (x), libraryLog10 (x), x));
}

// Every 499th float of either sign up to 1 (the gain law's exponents lie in [-1, 1]), and a
// dense run round 0.
TEST (RoundedDecimal, exp10GivesTheLibrarysFloatBitForBit)
{
    for (std::uint32_t bits = 0; bits <= bitsOf (1.0f); bits += 499)
        for (float y : { fromBits (bits), -fromBits (bits) })
            ASSERT_TRUE (sameFloat (belro::rounded::exp10 (y), libraryExp10 (y), y));

    for (std::uint32_t bits = bitsOf (0.999f); bits <= bitsOf (1.0f); ++bits)
        for (float y : { fromBits (bits), -fromBits (bits) })
            ASSERT_TRUE (sameFloat (belro::rounded::exp10 (y), libraryExp10 (y), y));

    for (float y : specials)
        EXPECT_TRUE (sameFloat (belro::rounded::exp10 (y), libraryExp10 (y), y));
}
} // namespace
