// The vector kernel's tanh against the C library's, two lanes wide as the baseline build
// runs it and four lanes wide inside code built for AVX2.

#include "engine/dsp/VectorLanes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <cstdio>
#include <limits>
#include <vector>

namespace
{
void tanhTwoLanes (const std::vector<double>& in, std::vector<double>& out)
{
    for (size_t i = 0; i < in.size(); i += 2)
        Lanes::store (out.data() + i, Lanes::tanh (Lanes::load<2> (in.data() + i)));
}

__attribute__ ((target ("avx2"))) void tanhFourLanes (const std::vector<double>& in, std::vector<double>& out)
{
    for (size_t i = 0; i < in.size(); i += 4)
        Lanes::store (out.data() + i, Lanes::tanh (Lanes::load<4> (in.data() + i)));
}

bool cpuHasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// n evenly spaced points from lo to hi, n a multiple of four.
std::vector<double> grid (double lo, double hi, int n)
{
    std::vector<double> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = lo + (hi - lo) * i / (n - 1);
    return v;
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double quietNan = std::numeric_limits<double>::quiet_NaN();

struct Range
{
    const char* name;
    std::vector<double> inputs;
    double largestRelativeError; // against std::tanh
};

const Range ranges[] = {
    { "the audio range [-20, 20]", grid (-20.0, 20.0, 400004), 5e-16 },
    { "near zero [-1e-3, 1e-3]", grid (-1e-3, 1e-3, 40000), 5e-16 },
    { "around the reduction's steps [-1.1, 1.1]", grid (-1.1, 1.1, 100000), 5e-16 },
    { "tiny and subnormal", { 1e-300, -1e-300, 3e-310, -3e-310, 5e-324, -5e-324, 1e-20, -1e-20 }, 5e-16 },
    { "approaching the tails [5, 19.5]", grid (5.0, 19.5, 20000), 5e-16 },
    { "approaching the tails [-19.5, -5]", grid (-19.5, -5.0, 20000), 5e-16 },
    { "the tails, where tanh is ±1 to double precision",
      { 19.5, -19.5, 20.0, -20.0, 20.5, -20.5, 700.0, -700.0, 1e300, -1e300, inf, -inf, 1e10, -1e10, 40.0, -40.0 }, 0.0 },
};
} // namespace

TEST (VectorTanh, MatchesTheLibraryTanhOnBothWidths)
{
    const bool avx2 = cpuHasAvx2();
    for (const auto& r : ranges)
    {
        SCOPED_TRACE (r.name);
        std::vector<double> two (r.inputs.size()), four (r.inputs.size());
        tanhTwoLanes (r.inputs, two);
        if (avx2)
            tanhFourLanes (r.inputs, four);

        double largest = 0.0;
        for (size_t i = 0; i < r.inputs.size(); ++i)
        {
            const double x = r.inputs[i], expected = std::tanh (x);
            largest = std::max (largest, std::fabs (two[i] - expected) / std::fabs (expected));
            ASSERT_LE (std::fabs (two[i]), 1.0) << "x " << x;
            ASSERT_EQ (std::signbit (two[i]), std::signbit (x)) << "x " << x;
            if (avx2)
                ASSERT_EQ (four[i], two[i]) << "x " << x; // the same operations in the same order
        }
        EXPECT_LE (largest, r.largestRelativeError);
        std::printf ("[ figures  ] tanh over %s: largest relative error %.3g\n", r.name, largest);
    }
}

TEST (VectorTanh, KeepsSignedZerosAndNaN)
{
    const std::vector<double> in { 0.0, -0.0, quietNan, -quietNan };
    std::vector<double> out (in.size());
    tanhTwoLanes (in, out);
    EXPECT_EQ (out[0], 0.0);
    EXPECT_FALSE (std::signbit (out[0]));
    EXPECT_EQ (out[1], 0.0);
    EXPECT_TRUE (std::signbit (out[1]));
    EXPECT_TRUE (std::isnan (out[2]));
    EXPECT_TRUE (std::isnan (out[3]));
}

TEST (VectorTanh, NearZeroFormGivesTheFullFormsBitsBelowItsBound)
{
    // The kernel picks the short form for four frames at a time whenever all of them are
    // below the bound, so the two must agree to the last bit, or the output would depend on
    // the company a sample keeps.
    const double bound = Lanes::tanhNearZeroBelow;
    auto inputs = grid (-bound, bound, 400000);
    for (double x : { 0.0, -0.0, 5e-324, -5e-324, 1e-300, -1e-300, 1e-8, -1e-8 })
        inputs.push_back (x);
    for (double x = std::nextafter (bound, 0.0), k = 0; k < 64; ++k, x = std::nextafter (x, 0.0))
        inputs.push_back (x), inputs.push_back (-x);

    for (size_t i = 0; i + 2 <= inputs.size(); i += 2)
    {
        const auto v = Lanes::load<2> (inputs.data() + i);
        const auto full = Lanes::tanh (v), nearZero = Lanes::tanhNearZero (v);
        for (int lane = 0; lane < 2; ++lane)
        {
            std::uint64_t a, b;
            std::memcpy (&a, &full.v[lane], sizeof a);
            std::memcpy (&b, &nearZero.v[lane], sizeof b);
            ASSERT_EQ (a, b) << "x " << inputs[i + (size_t) lane];
        }
    }
}

