#include "common/AtomicReading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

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

// Counts on both sides of the four-wide groups, so that every slot is read by the vector loop
// for some count and by the scalar tail for another.
constexpr int largestCount = 27;

struct Values
{
    std::vector<std::atomic<float>> atomics;
    std::vector<const std::atomic<float>*> sources;

    explicit Values (const std::vector<float>& initial) : atomics (initial.size())
    {
        for (size_t i = 0; i < initial.size(); ++i)
        {
            atomics[i].store (initial[i]);
            sources.push_back (&atomics[i]);
        }
    }
};

std::vector<float> someValues (int count)
{
    std::vector<float> values;
    for (int i = 0; i < count; ++i)
        values.push_back ((float) i * 0.37f - 3.0f);
    return values;
}

TEST (AtomicReading, readsEveryValueAndFindsNoChangeInTheSameBits)
{
    for (int count = 0; count <= largestCount; ++count)
    {
        auto previous = someValues (count);
        // A NaN that stays the same NaN is no change.
        if (count > 2)
            previous[2] = std::numeric_limits<float>::quiet_NaN();
        Values values (previous);
        std::vector<float> now ((size_t) count + 1, -1.0f);

        EXPECT_FALSE (belro::readAtomicsChanged (values.sources.data(), previous.data(), now.data(), count)) << count;
        for (int i = 0; i < count; ++i)
            EXPECT_EQ (bitsOf (now[(size_t) i]), bitsOf (previous[(size_t) i])) << count << ", " << i;
        EXPECT_EQ (now[(size_t) count], -1.0f) << "wrote past " << count;
    }
}

TEST (AtomicReading, aChangeOfAnyBitInAnySlotIsFound)
{
    const std::pair<const char*, std::uint32_t> changes[] {
        { "the lowest mantissa bit", 1u },
        { "the sign bit", 0x80000000u },
        { "the exponent", 0x00800000u },
    };

    for (int count = 1; count <= largestCount; ++count)
        for (int slot = 0; slot < count; ++slot)
            for (const auto& [name, flip] : changes)
            {
                const auto previous = someValues (count);
                auto current = previous;
                current[(size_t) slot] = fromBits (bitsOf (current[(size_t) slot]) ^ flip);
                Values values (current);
                std::vector<float> now ((size_t) count);

                EXPECT_TRUE (belro::readAtomicsChanged (values.sources.data(), previous.data(), now.data(), count))
                    << name << ", slot " << slot << " of " << count;
                EXPECT_EQ (bitsOf (now[(size_t) slot]), bitsOf (current[(size_t) slot])) << name << ", slot " << slot << " of " << count;
            }
}

TEST (AtomicReading, twoNaNsOfOtherPayloadsDiffer)
{
    const std::vector<float> previous { 0.0f, fromBits (0x7fc00000u), 1.0f, 2.0f, 3.0f };
    const std::vector<float> current { 0.0f, fromBits (0x7fc00001u), 1.0f, 2.0f, 3.0f };
    Values values (current);
    std::vector<float> now (current.size());

    EXPECT_TRUE (belro::readAtomicsChanged (values.sources.data(), previous.data(), now.data(), (int) current.size()));
    EXPECT_EQ (bitsOf (now[1]), 0x7fc00001u);
}
} // namespace
