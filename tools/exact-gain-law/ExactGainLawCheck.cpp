// Checks exactLog10 over every float 1 < x < infinity, exactPow10 over every float |y| <= 1 and
// exactPositiveLog10 in both lanes over every float 0 <= x < infinity against the C library, and
// reports how close the fast evaluations come to the careful band.
//   belro-exact-gain-law-check [threads (default 6)]

#include "dsp/ExactGainLaw.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace
{
namespace egl = belro::exactgainlaw;

// The tally of one range, one thread or a whole run; merge adds one to another.
struct Counts
{
    std::uint64_t inputs = 0, mismatches = 0, careful = 0, carefulDoubleDiffers = 0;
    double worstFastUlps = 0.0;
    // Holds the input's bit pattern. Zero is also a valid input, so it means something only when
    // mismatches is above 0.
    std::uint32_t firstMismatch = 0;
    std::vector<std::uint32_t> hardest; // inputs whose library result lies within hardUnits of a float halfway point
};

constexpr std::uint32_t hardUnits = 2;

std::uint32_t unitsFromHalfway (double v)
{
    // A double has 52 fraction bits and a float 23, so rounding drops the low 29. Exactly halfway
    // is 1 << 28 in those bits: 0x10000001 gives 1, and 0, a value that is itself a float, gives
    // the maximum of 1 << 28.
    const auto dropped = (std::uint32_t) egl::bitsOf (v) & 0x1fffffffu;
    return dropped > (1u << 28) ? dropped - (1u << 28) : (1u << 28) - dropped;
}

double ulpsApart (double a, double b)
{
    // The unit is the gap from |b| to the next double above it, so b is the reference: 1 + 3 *
    // 2^-52 against 1 gives 3. Two zeros give 0, as the gap is never zero.
    return std::abs (a - b) / (std::nextafter (std::abs (b), INFINITY) - std::abs (b));
}

// One function under test with its library reference and its two internal evaluations, so that
// checkRange can treat all of them alike.
struct Function
{
    const char* name;
    float (*exact) (float);
    double (*reference) (float);
    double (*fast) (float);
    double (*careful) (float);
};

float exactLog10 (float x) { return belro::exactLog10 (x); }
float exactPow10 (float y) { return belro::exactPow10 (y); }
// Every float converts to double exactly, so the library sees the same input as the function under
// test.
double libraryLog10 (float x) { return std::log10 ((double) x); }
double libraryPow10 (float y) { return std::pow (10.0, (double) y); }
double fastLog10 (float x) { return egl::log10Approx (x); }
double fastPow10 (float y) { return egl::pow10Approx (y); }
double carefulLog10 (float x) { return egl::log10Careful (x); }
double carefulPow10 (float y) { return egl::pow10Careful (y); }

// exactPositiveLog10 with x in either lane, the other lane holding a neighbour of x.
float nextFloat (float x) { return std::nextafter (x, INFINITY); }
// The neighbour makes a mix-up of lanes visible wherever the two results round to different
// floats. At x = 1 the lanes fall on either side of the cutoff, and at the largest finite x the
// other lane holds infinity.
float positiveLog10First (float x)
{
    return belro::exactPositiveLog10 (x, nextFloat (x)).a;
}
float positiveLog10Second (float x)
{
    return belro::exactPositiveLog10 (nextFloat (x), x).b;
}
// At or below 1 the expected result is plain 0: 0.5 gives 0, 100 gives 2.
double libraryPositiveLog10 (float x) { return x > 1.0f ? std::log10 ((double) x) : 0.0; }
double fastPositiveLog10 (float x) { return x > 1.0f ? egl::log10Approx (x) : 0.0; }

// Both ends are included. The 64-bit counter lets the loop end even if last were the highest
// 32-bit pattern.
Counts checkRange (const Function& f, std::uint32_t first, std::uint32_t last)
{
    Counts c;
    for (std::uint64_t b = first; b <= last; ++b)
    {
        const float x = egl::floatFromBits ((std::uint32_t) b);
        const double reference = f.reference (x);
        const float result = f.exact (x);
        ++c.inputs;
        // The library's double is rounded to float and compared by bits, so 0.0 and -0.0 count as
        // a mismatch.
        if (egl::bitsOf (result) != egl::bitsOf ((float) reference))
        {
            // True only for the first mismatch, which is also the lowest pattern because b rises.
            if (c.mismatches++ == 0)
                c.firstMismatch = (std::uint32_t) b;
        }
        if (unitsFromHalfway (reference) <= hardUnits)
            c.hardest.push_back ((std::uint32_t) b);
        const double fast = f.fast (x);
        c.worstFastUlps = std::max (c.worstFastUlps, ulpsApart (fast, reference));
        // The careful evaluation is tallied only where the fast value lies near a halfway point. A
        // double that differs from the library's is no mismatch in itself, since both may still
        // round to the same float.
        if (egl::nearHalfway (fast))
        {
            ++c.careful;
            if (f.careful (x) != reference)
                ++c.carefulDoubleDiffers;
        }
    }
    return c;
}

void merge (Counts& total, const Counts& c)
{
    // Has to run before the mismatches are added: total.mismatches == 0 is how an unset
    // firstMismatch is recognised. Threads take chunks in no fixed order, so the lower pattern
    // wins: 0x3f800010 replaces 0x3f900000.
    if (c.mismatches > 0 && (total.mismatches == 0 || c.firstMismatch < total.firstMismatch))
        total.firstMismatch = c.firstMismatch;
    total.inputs += c.inputs;
    total.mismatches += c.mismatches;
    total.careful += c.careful;
    total.carefulDoubleDiffers += c.carefulDoubleDiffers;
    total.worstFastUlps = std::max (total.worstFastUlps, c.worstFastUlps);
    total.hardest.insert (total.hardest.end(), c.hardest.begin(), c.hardest.end());
}

Counts check (const Function& f, std::uint32_t first, std::uint32_t last, int threads)
{
    // The inputs a thread claims at a time; the range of exactLog10 splits into 1024 such chunks.
    constexpr std::uint32_t chunk = 1u << 20;
    // 64 bits wide, because each thread adds once more after the range is used up, and a 32-bit
    // sum could wrap round to a low start.
    std::atomic<std::uint64_t> next { first };
    // Each thread writes only to its own slot, so no lock is needed, and the vector isn't resized
    // while they run.
    std::vector<Counts> results ((size_t) threads);
    std::vector<std::thread> workers;
    // t is captured by value because the loop changes it; the rest is captured by reference and
    // stays alive until the joins below.
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&, t]
                              {
                                  for (;;)
                                  {
                                      const auto start = next.fetch_add (chunk);
                                      if (start > last)
                                          break;
                                      // Cuts the final chunk off at last. For 0 to 0x3f800000,
                                      // 1016 full chunks are followed by one holding a single
                                      // input.
                                      const auto end = (std::uint32_t) std::min<std::uint64_t> (last, start + chunk - 1);
                                      merge (results[(size_t) t], checkRange (f, (std::uint32_t) start, end));
                                  } });
    for (auto& w : workers)
        w.join();

    Counts total;
    for (const auto& c : results)
        merge (total, c);
    return total;
}

bool report (const Function& f, std::uint32_t first, std::uint32_t last, int threads)
{
    const auto start = std::chrono::steady_clock::now();
    const auto c = check (f, first, last, threads);
    const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // %a prints the inputs exactly, in hexadecimal, where a short decimal could name a
    // neighbouring float.
    std::printf ("%s [%a, %a]: %" PRIu64 " inputs, %" PRIu64 " mismatches", f.name, (double) egl::floatFromBits (first), (double) egl::floatFromBits (last), c.inputs, c.mismatches);
    if (c.mismatches > 0)
        std::printf (" (first at %a)", (double) egl::floatFromBits (c.firstMismatch));
    std::printf ("; careful path %" PRIu64 " times (its double differs from the library's %" PRIu64 " times); "
                 "fast path at most %.0f units from the library's double (band %u); %.1f s\n",
                 c.careful,
                 c.carefulDoubleDiffers,
                 c.worstFastUlps,
                 egl::halfwayBand,
                 seconds);
    // Sorted because the order of the merged lists depends on which thread took which chunk.
    auto hardest = c.hardest;
    std::sort (hardest.begin(), hardest.end());
    std::printf ("  results within %u units of halfway, for:", hardUnits);
    for (const auto b : hardest)
        std::printf (" %a", (double) egl::floatFromBits (b));
    std::printf ("\n");
    // Shows each result as its run ends, even when the output goes to a pipe or file.
    std::fflush (stdout);
    // Mismatches alone decide the outcome; the other figures are for information.
    return c.mismatches == 0;
}
} // namespace

int main (int argc, char** argv)
{
    // atoi gives 0 for text that is no number, so such an argument, like a negative one, ends up
    // as one thread.
    const int threads = argc > 1 ? std::max (1, std::atoi (argv[1])) : 6;
    const Function log10Function { "exactLog10", exactLog10, libraryLog10, fastLog10, carefulLog10 };
    const Function pow10Function { "exactPow10", exactPow10, libraryPow10, fastPow10, carefulPow10 };

    // From the first float above 1 to the largest finite one, in order of bit pattern.
    bool ok = report (log10Function, 0x3f800001u, 0x7f7fffffu, threads);
    // report stands to the left of && so that it runs even after an earlier failure; with ok
    // first, it would be skipped.
    ok = report (pow10Function, 0x00000000u, 0x3f800000u, threads) && ok;
    // Negative floats have the sign bit set, so they form a separate range that runs from -0.0
    // down to -1.0.
    ok = report (pow10Function, 0x80000000u, 0xbf800000u, threads) && ok;
    const Function firstLane { "exactPositiveLog10, first lane", positiveLog10First, libraryPositiveLog10, fastPositiveLog10, carefulLog10 };
    const Function secondLane { "exactPositiveLog10, second lane", positiveLog10Second, libraryPositiveLog10, fastPositiveLog10, carefulLog10 };
    // Unlike the exactLog10 run, this starts at 0 to cover the inputs up to 1, where the result
    // must be 0.
    ok = report (firstLane, 0x00000000u, 0x7f7fffffu, threads) && ok;
    ok = report (secondLane, 0x00000000u, 0x7f7fffffu, threads) && ok;
    std::printf (ok ? "no mismatches\n" : "MISMATCHES\n");
    // The exit code lets a calling script detect a failure in any of the five runs.
    return ok ? 0 : 1;
}
