// The elementary functions written once over a vector type: included by VectorMath.cpp once per
// instruction set, inside a namespace that defines Vec, Int, lanes and the primitives used here.
// Every lane performs the same operations in the same order whatever the width.

// log x = m + y + e·ln 2 with the reduced mantissa m in [√½ − 1, √2 − 1) and y the polynomial tail.
struct LogParts
{
    Vec m, y, e;
};

inline LogParts logParts (Vec x) noexcept
{
    const Int bits = asInt (x);
    const Int exponent = subInt (shiftRight23 (bits), splatInt (0x7e));
    Vec m = bitOr (bitAnd (x, asFloat (splatInt (0x007fffff))), splat (0.5f));
    Vec e = toFloat (exponent);

    const Vec belowRootHalf = less (m, splat (0.707106781186547524f));
    const Vec extra = bitAnd (m, belowRootHalf);
    m = sub (m, splat (1.0f));
    e = sub (e, bitAnd (splat (1.0f), belowRootHalf));
    m = add (m, extra);

    // Estrin's scheme: the same polynomial as a shallow tree, so the groups of an array overlap.
    const Vec z = mul (m, m);
    const Vec z2 = mul (z, z);
    const Vec q0 = add (mul (splat (-2.4999993993e-1f), m), splat (3.3333331174e-1f));
    const Vec q1 = add (mul (splat (-1.6668057665e-1f), m), splat (2.0000714765e-1f));
    const Vec q2 = add (mul (splat (-1.2420140846e-1f), m), splat (1.4249322787e-1f));
    const Vec q3 = add (mul (splat (-1.1514610310e-1f), m), splat (1.1676998740e-1f));
    const Vec r0 = add (q0, mul (q1, z));
    const Vec r1 = add (q2, mul (q3, z));
    const Vec p = add (add (r0, mul (r1, z2)), mul (splat (7.0376836292e-2f), mul (z2, z2)));
    Vec y = mul (m, mul (z, p));
    y = sub (y, mul (splat (0.5f), z));
    return { m, y, e };
}

inline Vec naturalLog (Vec x) noexcept
{
    const auto parts = logParts (x);
    const Vec y = add (parts.y, mul (parts.e, splat (-2.12194440e-4f)));
    return add (add (parts.m, y), mul (parts.e, splat (0.693359375f)));
}

inline Vec log10 (Vec x) noexcept
{
    // log10 e and log10 2 split into an exact head and a small tail, summed smallest first.
    constexpr float log10eHead = 4.3359375e-1f;
    constexpr float log10eTail = 7.00731903251827651129e-4f;
    constexpr float log10of2Head = 3.0078125e-1f;
    constexpr float log10of2Tail = 2.48745663981195213739e-4f;

    const auto parts = logParts (x);
    Vec z = mul (add (parts.m, parts.y), splat (log10eTail));
    z = add (z, mul (parts.y, splat (log10eHead)));
    z = add (z, mul (parts.m, splat (log10eHead)));
    z = add (z, mul (parts.e, splat (log10of2Tail)));
    return add (z, mul (parts.e, splat (log10of2Head)));
}

inline Vec powerOfTwo (Int n) noexcept
{
    return asFloat (shiftLeft23 (addInt (n, splatInt (0x7f))));
}

// e^r for |r| up to ln 2 / 2.
inline Vec expReduced (Vec r) noexcept
{
    const Vec z = mul (r, r);
    const Vec q0 = add (mul (splat (1.6666665459e-1f), r), splat (5.0000001201e-1f));
    const Vec q1 = add (mul (splat (8.3334519073e-3f), r), splat (4.1665795894e-2f));
    const Vec q2 = add (mul (splat (1.9875691500e-4f), r), splat (1.3981999507e-3f));
    const Vec p = add (add (q0, mul (q1, z)), mul (q2, mul (z, z)));
    return add (add (mul (p, z), r), splat (1.0f));
}

inline Vec exp (Vec x) noexcept
{
    x = minimum (maximum (x, splat (-87.0f)), splat (88.0f));
    // The nearest integer in one conversion (the default rounding), which is shorter than a floor.
    const Int whole = roundToInt (mul (x, splat (1.44269504088896341f)));
    const Vec n = toFloat (whole);
    Vec r = sub (x, mul (n, splat (0.693359375f)));
    r = sub (r, mul (n, splat (-2.12194440e-4f)));
    return mul (expReduced (r), powerOfTwo (whole));
}

inline Vec exp10 (Vec x) noexcept
{
    constexpr float log10of2Head = 3.0078125e-1f;
    constexpr float log10of2Tail = 2.48745663981195213739e-4f;

    x = minimum (maximum (x, splat (-37.0f)), splat (38.0f));
    const Int whole = roundToInt (mul (x, splat (3.32192809488736234787f)));
    const Vec n = toFloat (whole);
    Vec r = sub (x, mul (n, splat (log10of2Head)));
    r = sub (r, mul (n, splat (log10of2Tail)));
    return mul (expReduced (mul (r, splat (2.30258509299404568402f))), powerOfTwo (whole));
}

// Runs op over the array; the last partial group goes through a padded copy so every value
// gets the same result wherever it sits in the array.
template <typename Op>
inline void forEachGroup (float* data, int numSamples, Op op) noexcept
{
    int i = 0;
    for (; i + lanes <= numSamples; i += lanes)
        store (data + i, op (load (data + i)));

    if (i < numSamples)
    {
        float rest[lanes];
        std::fill (rest, rest + lanes, 1.0f);
        std::copy (data + i, data + numSamples, rest);
        store (rest, op (load (rest)));
        std::copy (rest, rest + (numSamples - i), data + i);
    }
}
inline Vec select (Vec mask, Vec a, Vec b) noexcept
{
    return bitOr (bitAnd (mask, a), bitAndNot (mask, b));
}

inline Vec absolute (Vec x) noexcept
{
    return bitAnd (x, asFloat (splatInt (0x7fffffff)));
}

// max (20 · log10 (ratio), 0) · amount, exactly 0 for a ratio at or below 1 or an amount of 0.
// No branch on the lanes: on drum material which of them are above 1 changes from group to group.
inline Vec weightedPositiveDecibels (Vec ratio, float amount) noexcept
{
    // An amount of 0 holds for the whole array, so this branch is always predicted right.
    if (amount == 0.0f)
        return splat (0.0f);

    const Vec above = greater (ratio, splat (1.0f));
    const Vec decibels = maximum (mul (splat (20.0f), log10 (ratio)), splat (0.0f));
    return bitAnd (above, mul (decibels, splat (amount)));
}

inline bool shaperGainTargetsArray (const float* transientRatios, const float* sustainRatios, float* targets, float* exact, int numSamples, const ShaperGainLaw& law) noexcept
{
    const Vec zero = splat (0.0f), one = splat (1.0f);
    const Vec clearlyLimited = splat (law.clearlyLimitedDb);

    for (int i = 0; i < numSamples; i += lanes)
    {
        const Vec transientTerm = weightedPositiveDecibels (load (transientRatios + i), law.transientAmount);
        const Vec lengthTerm = weightedPositiveDecibels (load (sustainRatios + i), law.lengthAmount);
        const Vec raw = add (mul (lengthTerm, splat (law.lengthWeight)), mul (transientTerm, splat (law.transientWeight)));

        const Vec bothZero = bitAnd (equal (lengthTerm, zero), equal (transientTerm, zero));
        const Vec high = greaterEqual (raw, clearlyLimited);
        const Vec low = lessEqual (raw, sub (zero, clearlyLimited));
        const Vec exactAnyway = bitOr (bothZero, bitOr (high, low));

        const Vec limited = minimum (maximum (raw, splat (-law.limitDb)), splat (law.limitDb));
        Vec gain = exp10 (mul (limited, splat (0.05f)));

        gain = select (low, splat (law.limitGainLow), gain);
        gain = select (high, splat (law.limitGainHigh), gain);
        store (targets + i, select (bothZero, one, gain));
        store (exact + i, bitAnd (exactAnyway, one));
    }

    // Index -1 holds the target before the array and whether it is exact.
    Vec needsExact = zero;
    for (int i = 0; i < numSamples; i += lanes)
    {
        const Vec target = load (targets + i);
        const Vec close = lessEqual (absolute (sub (target, load (targets + i - 1))), mul (splat (law.closeTargets), absolute (target)));
        const Vec bothExact = bitAnd (greater (load (exact + i), zero), greater (load (exact + i - 1), zero));
        const Vec inRange = less (laneIndices(), splat ((float) (numSamples - i)));
        needsExact = bitOr (needsExact, bitAnd (bitAnd (close, inRange), bitAndNot (bothExact, asFloat (splatInt (-1)))));
    }
    return anyLane (needsExact);
}

inline void powerArray (float* data, int numSamples, float exponent) noexcept
{
    const Vec p = splat (exponent);
    forEachGroup (data, numSamples, [p] (Vec x)
                  { return exp (mul (p, naturalLog (x))); });
}

inline void tanhPositiveArray (float* data, int numSamples) noexcept
{
    // tanh u = 1 − 2 / (e^2u + 1): no cancellation problem in absolute terms, and e^2u saturates cleanly.
    forEachGroup (data, numSamples, [] (Vec u)
                  {
        const Vec e = exp (add (u, u));
        return sub (splat (1.0f), div (splat (2.0f), add (e, splat (1.0f)))); });
}
