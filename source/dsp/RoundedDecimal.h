#pragma once

namespace belro::rounded
{
/** (float) std::log10 ((double) x), bit for bit, for any float x.

    The logarithm is computed in double precision to within a few units in its last place; where
    that is too close to the middle between two floats for its rounding to be certain, and for
    inputs that are not positive normal numbers, the C library decides. So the result is the C
    library's on every platform whose double function is accurate to some dozens of units in the
    last place, at a fraction of its cost.
*/
float log10 (float x) noexcept;

/** (float) std::pow (10.0, (double) y), bit for bit, for any float y, in the same way. */
float exp10 (float y) noexcept;
} // namespace belro::rounded
