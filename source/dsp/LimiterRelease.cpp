#include "LimiterRelease.h"

#include <cmath>

namespace belro
{
namespace
{
    constexpr float decibelsPerNeper = 8.68588963806503655302f;
    constexpr float kneeDb = 0.12f;

    // 20 · log10 through the natural logarithm: the C library's log10f is a slow wrapper.
    float plainDecibelsOver (float ratio) noexcept
    {
        return std::max (std::max (decibelsPerNeper * std::log (std::max (1.0e-12f, ratio)), -120.0f), 0.0f);
    }

    // The coefficient without any rounding but the double precision of its steps, and without the
    // 0.12 dB floor, so it is smooth across the knee (the lookup applies the floor). Above the knee
    // the 60 ms ceiling is never reached. The constants are the float values the plain formula uses.
    double exactCoefficient (double ratio, double sampleRate) noexcept
    {
        const double over = 20.0 * std::log10 (ratio);
        return std::exp (-over / (((double) 6.7f + 2.0 * over) * 0.001 * sampleRate));
    }

    constexpr int numCoefficients = LimiterRelease::degree + 1;
    using Nodes = std::array<long double, numCoefficients>;

    // The Chebyshev nodes of [0, 1].
    Nodes chebyshevNodes() noexcept
    {
        Nodes nodes;
        for (int i = 0; i < numCoefficients; ++i)
            nodes[(size_t) i] = 0.5L - 0.5L * std::cos (3.141592653589793238462643383279502884L * (2 * i + 1) / (2 * numCoefficients));
        return nodes;
    }

    using Matrix = std::array<std::array<long double, numCoefficients>, numCoefficients>;

    // The inverse of the nodes' Vandermonde matrix: it takes the values at the nodes to the
    // monomial coefficients of the interpolating polynomial, the same for every segment.
    Matrix interpolationMatrix (const Nodes& nodes) noexcept
    {
        constexpr int n = numCoefficients;
        long double matrix[n][2 * n];
        for (int i = 0; i < n; ++i)
        {
            long double power = 1.0L;
            for (int k = 0; k < n; ++k, power *= nodes[(size_t) i])
            {
                matrix[i][k] = power;
                matrix[i][n + k] = i == k ? 1.0L : 0.0L;
            }
        }

        // Gauss-Jordan elimination with partial pivoting.
        for (int column = 0; column < n; ++column)
        {
            int pivot = column;
            for (int row = column + 1; row < n; ++row)
                if (std::abs (matrix[row][column]) > std::abs (matrix[pivot][column]))
                    pivot = row;
            for (int k = 0; k < 2 * n; ++k)
                std::swap (matrix[column][k], matrix[pivot][k]);

            for (int row = 0; row < n; ++row)
            {
                if (row == column)
                    continue;
                const long double factor = matrix[row][column] / matrix[column][column];
                for (int k = column; k < 2 * n; ++k)
                    matrix[row][k] -= factor * matrix[column][k];
            }
        }

        Matrix inverse;
        for (int k = 0; k < n; ++k)
            for (int i = 0; i < n; ++i)
                inverse[(size_t) k][(size_t) i] = matrix[k][n + i] / matrix[k][k];
        return inverse;
    }
} // namespace

float LimiterRelease::plainCoefficient (float ratio, double sampleRate) noexcept
{
    const float releaseMs = std::min (6.7f / std::max (kneeDb, plainDecibelsOver (ratio)) + 2.0f, 60.0f);
    return std::exp (-1.0f / (float) ((double) releaseMs * 0.001 * sampleRate));
}

void LimiterRelease::fit() noexcept
{
    restingCoefficient = plainCoefficient (1.0f, sampleRate);

    // With S segments per octave, segment j covers 2^e · [1 + m / S, 1 + (m + 1) / S) with
    // e = j / S and m = j % S; within it, the ratio's low mantissa bits t give s = t / 2^localBits
    // in [0, 1).
    constexpr long double localScale = 1.0L / (long double) (1u << localBits);
    const auto nodes = chebyshevNodes();
    const auto toCoefficients = interpolationMatrix (nodes);
    for (int j = 0; j < numSegments; ++j)
    {
        const long double octave = std::ldexp (1.0L, j >> segmentsPerOctaveBits);
        const long double start = octave * (1.0L + (long double) (j & ((1 << segmentsPerOctaveBits) - 1)) / (1 << segmentsPerOctaveBits));
        const long double width = octave / (1 << segmentsPerOctaveBits);
        double values[numCoefficients];
        for (int i = 0; i < numCoefficients; ++i)
            values[i] = exactCoefficient ((double) (start + nodes[(size_t) i] * width), sampleRate);

        long double scale = 1.0L;
        for (int k = 0; k < numCoefficients; ++k, scale *= localScale)
        {
            long double sum = 0.0L;
            for (int i = 0; i < numCoefficients; ++i)
                sum += toCoefficients[(size_t) k][(size_t) i] * values[i];
            segments[(size_t) j][(size_t) k] = (double) (sum * scale);
        }
    }
}
} // namespace belro
