#include "StereoKernel.h"
#include "VectorLanes.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>

namespace StereoKernel
{
namespace
{
using Lanes::D2;
using Lanes::F2;
using Lanes::Vec;

std::atomic<Path> forcedPath { Path::automatic };
std::atomic<long> forcedBlocks { 0 };
const bool hasAvx2 = cpuHasAvx2();

// Frames per pass: the passes hand their results on through buffers of this many frames,
// which stay in the first-level cache, and each pass keeps its own loop tight.
constexpr int chunkFrames = 64;

struct BiquadLanes
{
    D2 z1, z2;
};

// Both channels' memory of the chain, left in lane 0 and right in lane 1.
struct StereoState
{
    D2 dcX1, dcY1, inMix, mixSmoothed;
    BiquadLanes hpf, lf, mid, hf, air;
    D2 eqInMix;
    F2 inputEnvelope, outputEnvelope;
};

VANTRO500_LANES_INLINE D2 pair (double left, double right) noexcept
{
    return { D2::Doubles { left, right } };
}

VANTRO500_LANES_INLINE BiquadLanes pair (const BiquadState& left, const BiquadState& right) noexcept
{
    return { pair (left.z1, right.z1), pair (left.z2, right.z2) };
}

VANTRO500_LANES_INLINE void split (const BiquadLanes& lanes, BiquadState& left, BiquadState& right) noexcept
{
    left = { lanes.z1[0], lanes.z2[0] };
    right = { lanes.z1[1], lanes.z2[1] };
}

// Inlined into each kernel, so that the AVX2 one calls no code built without it.
VANTRO500_LANES_INLINE StereoState gather (const Stereo& s) noexcept
{
    const auto& p = s.preamp;
    const auto& e = s.eq;
    return { pair (p[0].dcX1, p[1].dcX1), pair (p[0].dcY1, p[1].dcY1),
             pair (p[0].inMix, p[1].inMix), pair (p[0].mixSmoothed, p[1].mixSmoothed),
             pair (e[0].hpf, e[1].hpf), pair (e[0].lf, e[1].lf), pair (e[0].mid, e[1].mid),
             pair (e[0].hf, e[1].hf), pair (e[0].air, e[1].air),
             pair (e[0].eqInMix, e[1].eqInMix),
             F2 { s.inputEnvelope[0], s.inputEnvelope[1] },
             F2 { s.outputEnvelope[0], s.outputEnvelope[1] } };
}

VANTRO500_LANES_INLINE void scatter (const StereoState& st, const Stereo& s) noexcept
{
    for (int ch = 0; ch < 2; ++ch)
    {
        auto& p = s.preamp[(size_t) ch];
        p = { st.dcX1[ch], st.dcY1[ch], st.inMix[ch], st.mixSmoothed[ch] };
        s.eq[(size_t) ch].eqInMix = st.eqInMix[ch];
        s.inputEnvelope[(size_t) ch] = st.inputEnvelope[ch];
        s.outputEnvelope[(size_t) ch] = st.outputEnvelope[ch];
    }
    auto& l = s.eq[0];
    auto& r = s.eq[1];
    split (st.hpf, l.hpf, r.hpf);
    split (st.lf, l.lf, r.lf);
    split (st.mid, l.mid, r.mid);
    split (st.hf, l.hf, r.hf);
    split (st.air, l.air, r.air);
}

// The scalar chain's steps, lane by lane, in the same order of operations.

VANTRO500_LANES_INLINE D2 smooth (D2 value, double target, double coefficient) noexcept
{
    return (target - value) * coefficient + value;
}

VANTRO500_LANES_INLINE F2 follow (F2 envelope, F2 sample, float coefficient) noexcept
{
    return (Lanes::abs (sample) - envelope) * coefficient + envelope;
}

// A filter's coefficients, each in both lanes: made once per block, so the loops neither
// reload nor re-broadcast them on every sample.
struct CoefficientLanes
{
    D2 b0, b1, b2, a1, a2;

    explicit CoefficientLanes (const BiquadCoefficients& c) noexcept
        : b0 (D2::splat (c.b0)), b1 (D2::splat (c.b1)), b2 (D2::splat (c.b2)),
          a1 (D2::splat (c.a1)), a2 (D2::splat (c.a2))
    {
    }
};

// One filter section. Guarded, it does what the scalar chain does on every sample: a
// channel whose section went non-finite answers 0 and starts again from rest. Unguarded it
// leaves that test out, for a chunk whose outputs are then found all finite (see run).
template <bool guarded>
VANTRO500_LANES_INLINE D2 biquad (D2 x, BiquadLanes& s, const CoefficientLanes& c) noexcept
{
    const D2 y = c.b0 * x + s.z1;
    s.z1 = c.b1 * x - c.a1 * y + s.z2;
    s.z2 = c.b2 * x - c.a2 * y;
    if constexpr (! guarded)
        return y;

    const auto finite = Lanes::finite (y);
    if (Lanes::allLanes (finite))
        return y;

    const D2 zero {};
    s.z1 = Lanes::select (finite, s.z1, zero);
    s.z2 = Lanes::select (finite, s.z2, zero);
    return Lanes::select (finite, y, zero);
}

// The soft clip tests |yd / L| < 0.7 on every sample. Rounded division is monotonic, so
// the test is the same as |yd| < the smallest magnitude whose quotient reaches the knee,
// which saves a division per sample; the quotient is only needed once a lane is past it.
double firstMagnitudeAtKnee() noexcept
{
    using Preamp::clipCeiling;
    using Preamp::clipKnee;
    double m = clipKnee * clipCeiling;
    while (m / clipCeiling >= clipKnee)
        m = std::nextafter (m, 0.0);
    while (m / clipCeiling < clipKnee)
        m = std::nextafter (m, clipCeiling);
    return m;
}

const double kneeMagnitude = firstMagnitudeAtKnee();

VANTRO500_LANES_INLINE D2 softClip (D2 yd) noexcept
{
    const auto below = Lanes::abs (yd) < kneeMagnitude;
    if (Lanes::allLanes (below))
        return yd;

    const D2 v = yd / Preamp::clipCeiling;
    const D2 magnitude = Lanes::abs (v);
    const D2 sign = Lanes::select (v < 0.0, D2::splat (-1.0), D2::splat (1.0));
    const D2 bent = sign * (Preamp::clipKnee + 0.3 * Lanes::tanh ((magnitude - Preamp::clipKnee) / 0.3))
                    * Preamp::clipCeiling;
    return Lanes::select (below, yd, bent);
}

// The stages without memory, for any number of lanes. Each says below which input
// magnitude its tanh's argument stays where Lanes::tanhNearZero gives the same result
// (the bound is taken 2 % inside, far beyond the product's rounding), and applies either.

// The stages hold their constants by value: read through a reference, they would be
// reloaded after every store to the chunk's buffers, which the compiler must assume
// could have changed them.
struct Waveshaper
{
    double driveGain, shaperScale, evenAmount, shaperScaleFloor, nearZeroBelow;

    explicit Waveshaper (const PreampBlock& b) noexcept
        : driveGain (b.driveGain), shaperScale (b.shaperScale), evenAmount (b.evenAmount),
          shaperScaleFloor (b.shaperScaleFloor),
          nearZeroBelow (Lanes::tanhNearZeroBelow / (b.driveGain * b.shaperScale))
    {
    }

    template <bool nearZero, int N>
    VANTRO500_LANES_INLINE Vec<N> apply (Vec<N> x) const noexcept
    {
        const Vec<N> u = driveGain * x;
        const Vec<N> t = nearZero ? Lanes::tanhNearZero (shaperScale * u) : Lanes::tanh (shaperScale * u);
        return evenAmount * (t * t) / shaperScaleFloor + t / shaperScale;
    }
};

struct Saturation
{
    double gain;  // gs
    double blend; // m
    double nearZeroBelow;

    Saturation (double satGain, double satBlend) noexcept
        : gain (satGain), blend (satBlend), nearZeroBelow (Lanes::tanhNearZeroBelow / satGain)
    {
    }

    template <bool nearZero, int N>
    VANTRO500_LANES_INLINE Vec<N> apply (Vec<N> e) const noexcept
    {
        const Vec<N> t = nearZero ? Lanes::tanhNearZero (gain * e) : Lanes::tanh (gain * e);
        return e * (1.0 - blend) + blend * t / gain;
    }
};

// Four frames through a stage, as four two-lane or two four-lane vectors: each goes through
// a long chain of dependent operations, and interleaving them gives the processor
// independent work to overlap.
template <bool nearZero, int W, class Stage>
VANTRO500_LANES_INLINE void fourFrames (const double* in, double* out, const Stage& stage) noexcept
{
    if constexpr (W == 2)
    {
        const auto a = stage.template apply<nearZero> (Lanes::load<2> (in));
        const auto b = stage.template apply<nearZero> (Lanes::load<2> (in + 2));
        const auto c = stage.template apply<nearZero> (Lanes::load<2> (in + 4));
        const auto d = stage.template apply<nearZero> (Lanes::load<2> (in + 6));
        Lanes::store (out, a);
        Lanes::store (out + 2, b);
        Lanes::store (out + 4, c);
        Lanes::store (out + 6, d);
    }
    else
    {
        const auto a = stage.template apply<nearZero> (Lanes::load<4> (in));
        const auto b = stage.template apply<nearZero> (Lanes::load<4> (in + 4));
        Lanes::store (out, a);
        Lanes::store (out + 4, b);
    }
}

// Whether all eight doubles from `in` on are below `limit` in magnitude (NaN is not).
template <int W>
VANTRO500_LANES_INLINE bool eightBelow (const double* in, double limit) noexcept
{
    auto below = Lanes::abs (Lanes::load<W> (in)) < limit;
    for (int k = W; k < 8; k += W)
        below = below & (Lanes::abs (Lanes::load<W> (in + k)) < limit);
    return Lanes::allLanes (below);
}

// Runs a stage without memory over a chunk's interleaved frames, W doubles at a time;
// with four lanes an odd frame at the end goes through two at a time.
template <int W, class Stage>
VANTRO500_LANES_INLINE void acrossFrames (const double* in, double* out, int frames, const Stage& stage) noexcept
{
    const int doubles = 2 * frames;
    int i = 0;
    for (; i + 8 <= doubles; i += 8)
    {
        if (eightBelow<W> (in + i, stage.nearZeroBelow))
            fourFrames<true, W> (in + i, out + i, stage);
        else
            fourFrames<false, W> (in + i, out + i, stage);
    }
    for (; i + W <= doubles; i += W)
        Lanes::store (out + i, stage.template apply<false> (Lanes::load<W> (in + i)));
    if constexpr (W > 2)
        if (i < doubles)
            Lanes::store (out + i, stage.template apply<false> (Lanes::load<2> (in + i)));
}

// What stays the same for the whole block.
struct BlockPlan
{
    const ChainBlock& chain;
    bool preampRuns;
    bool eqRuns;
    CoefficientLanes hpf, lf, mid, hf, air;

    BlockPlan (const ChainBlock& block, bool preamp, bool eq) noexcept
        : chain (block), preampRuns (preamp), eqRuns (eq),
          hpf (block.eq.filters.hpf), lf (block.eq.filters.lf), mid (block.eq.filters.mid),
          hf (block.eq.filters.hf), air (block.eq.filters.air)
    {
    }
};

// The buffers the passes hand a chunk on through, frames interleaved left, right.
struct Chunk
{
    alignas (32) double dry[2 * chunkFrames];    // the samples as they enter
    alignas (32) double shaped[2 * chunkFrames]; // waveshaper output
    alignas (32) double eqInput[2 * chunkFrames];
    alignas (32) double eqMix[2 * chunkFrames];  // the EQ crossfade at each frame
    alignas (32) double wet[2 * chunkFrames];    // the equaliser's path before the crossfade
};

// Entering: a non-finite sample enters as silence, as SignalChain::enter has it.
VANTRO500_LANES_INLINE void enter (const float* left, const float* right, int frames, double* dry) noexcept
{
    for (int j = 0; j < frames; ++j)
    {
        const D2 x = pair (left[j], right[j]);
        Lanes::store (dry + 2 * j, Lanes::select (Lanes::finite (x), x, D2 {}));
    }
}

// Input follower, the preamp's memory and crossfades, the EQ crossfade. The passes with
// memory are kept short enough for their state to stay in registers.
VANTRO500_LANES_INLINE void throughPreamp (StereoState& st, Chunk& c, int frames, const BlockPlan& plan) noexcept
{
    // Copies, kept in registers across the stores below (see Waveshaper).
    const PreampBlock pre = plan.chain.preamp;
    const double eqTarget = plan.chain.eq.inTarget, cEq = plan.chain.eq.cEq;
    const float cM = plan.chain.levelCoefficient;

    for (int j = 0; j < frames; ++j)
    {
        const D2 x = Lanes::load<2> (c.dry + 2 * j);
        st.inputEnvelope = follow (st.inputEnvelope, Lanes::toFloat (x), cM);

        st.inMix = smooth (st.inMix, pre.inTarget, pre.cPre);
        st.mixSmoothed = smooth (st.mixSmoothed, pre.mixTarget, pre.cPre);

        D2 y = x;
        if (plan.preampRuns)
        {
            const D2 shaped = Lanes::load<2> (c.shaped + 2 * j);
            const D2 yd = shaped - st.dcX1 + pre.dcPole * st.dcY1;
            st.dcX1 = shaped;
            st.dcY1 = yd;

            const D2 w = softClip (yd) * pre.outputGain;
            y = x * (1.0 - st.inMix) + st.inMix * ((1.0 - st.mixSmoothed) * x + st.mixSmoothed * w);
        }
        Lanes::store (c.eqInput + 2 * j, y);

        st.eqInMix = smooth (st.eqInMix, eqTarget, cEq);
        Lanes::store (c.eqMix + 2 * j, st.eqInMix);
    }
}

// The equaliser up to the MID filter.
template <bool guarded>
VANTRO500_LANES_INLINE void throughMid (StereoState& st, Chunk& c, int frames, const BlockPlan& plan) noexcept
{
    const bool hpfActive = plan.chain.eq.hpfActive;
    for (int j = 0; j < frames; ++j)
    {
        D2 e = Lanes::load<2> (c.eqInput + 2 * j);
        if (hpfActive)
            e = biquad<guarded> (e, st.hpf, plan.hpf);
        e = biquad<guarded> (e, st.lf, plan.lf);
        e = biquad<guarded> (e, st.mid, plan.mid);
        Lanes::store (c.wet + 2 * j, e);
    }
}

// HF and AIR, the EQ crossfade, leaving in single precision and the output follower.
// Answers whether every sample was finite before it was brought into the float range.
template <bool guarded>
VANTRO500_LANES_INLINE bool toOutput (StereoState& st, const Chunk& c, int frames, const BlockPlan& plan,
                                      float* left, float* right) noexcept
{
    const float cM = plan.chain.levelCoefficient;
    constexpr double top = (double) std::numeric_limits<float>::max();
    Lanes::Mask<2> finite = Lanes::finite (D2 {});

    for (int j = 0; j < frames; ++j)
    {
        D2 x = Lanes::load<2> (c.eqInput + 2 * j);
        if (plan.eqRuns)
        {
            D2 e = Lanes::load<2> (c.wet + 2 * j);
            e = biquad<guarded> (e, st.hf, plan.hf);
            e = biquad<guarded> (e, st.air, plan.air);
            const D2 mix = Lanes::load<2> (c.eqMix + 2 * j);
            x = x * (1.0 - mix) + e * mix;
        }
        if constexpr (! guarded)
            finite = finite & Lanes::finite (x);

        const F2 out = Lanes::toFloat (Lanes::min (Lanes::max (x, D2::splat (-top)), D2::splat (top)));
        st.outputEnvelope = follow (st.outputEnvelope, out, cM);
        left[j] = out[0];
        right[j] = out[1];
    }
    return Lanes::allLanes (finite);
}

// The equaliser from the chunk's input to its output.
template <bool guarded, int W>
VANTRO500_LANES_INLINE bool throughEq (StereoState& st, Chunk& c, int frames, const BlockPlan& plan,
                                       const Saturation& saturation, float* left, float* right) noexcept
{
    if (plan.eqRuns)
        throughMid<guarded> (st, c, frames, plan);
    if (plan.eqRuns && plan.chain.eq.satActive)
        acrossFrames<W> (c.wet, c.wet, frames, saturation);
    return toOutput<guarded> (st, c, frames, plan, left, right);
}

// The whole block, W lanes wide in the stages without memory.
template <int W>
VANTRO500_LANES_INLINE void run (const Stereo& s, const BlockPlan& plan) noexcept
{
    StereoState st = gather (s);
    const Waveshaper shaper (plan.chain.preamp);
    const Saturation saturation (plan.chain.eq.satGain, plan.chain.eq.satBlend);

    Chunk c;
    for (int start = 0; start < s.numSamples; start += chunkFrames)
    {
        const int frames = std::min (chunkFrames, s.numSamples - start);
        float* left = s.left + start;
        float* right = s.right + start;

        enter (left, right, frames, c.dry);
        if (plan.preampRuns)
            acrossFrames<W> (c.dry, c.shaped, frames, shaper);
        throughPreamp (st, c, frames, plan);

        // The filters' test for a non-finite output on every sample costs a tenth of the
        // time. Nothing else in the equaliser turns a non-finite value finite again, so a
        // section that went non-finite anywhere in the chunk shows in the chunk's output
        // at that frame: only then is the chunk run again from where it began, tested.
        const StereoState beforeEq = st;
        if (! throughEq<false, W> (st, c, frames, plan, saturation, left, right))
        {
            st = beforeEq;
            throughEq<true, W> (st, c, frames, plan, saturation, left, right);
        }
    }

    scatter (st, s);
}

void runSse2 (const Stereo& s, const BlockPlan& plan) noexcept
{
    run<2> (s, plan);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__ ((target ("avx2"))) void runAvx2 (const Stereo& s, const BlockPlan& plan) noexcept
{
    run<4> (s, plan);
    // Hand the registers back as code built without AVX expects them (the host's, other
    // plug-ins', the SSE2 kernel's on the next block). The compiler does not always clear
    // the upper halves itself here: in the benchmark, once nothing else cleared them, the
    // SSE2 kernel after this one took three times as long.
    __builtin_ia32_vzeroupper();
}
#else
void runAvx2 (const Stereo& s, const BlockPlan& plan) noexcept
{
    runSse2 (s, plan);
}
#endif

// A section switched off whose crossfade has already fallen to the threshold stays below
// it for the whole block (the crossfade only falls further), so it stands still
// throughout, as the scalar chain's per-sample test would find.
bool runsOrRests (bool switchedOn, double mixLeft, double mixRight, double threshold) noexcept
{
    return switchedOn || (mixLeft <= threshold && mixRight <= threshold);
}
} // namespace

void forcePath (Path path) noexcept
{
    forcedPath.store (path, std::memory_order_relaxed);
}

long blocksTakenWhileForced() noexcept
{
    return forcedBlocks.load (std::memory_order_relaxed);
}

bool cpuHasAvx2() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_cpu_init(); // may run before the run-time library's own start-up code
    return __builtin_cpu_supports ("avx2");
#else
    return false;
#endif
}

bool process (const Stereo& s, const ChainBlock& block) noexcept
{
    const Path path = forcedPath.load (std::memory_order_relaxed);
    if (path == Path::scalar || s.numSamples < 2)
        return false;

    // Channels that share memory must see the scalar chain's order: all of one, then the other.
    const auto l = reinterpret_cast<std::uintptr_t> (s.left);
    const auto r = reinterpret_cast<std::uintptr_t> (s.right);
    const auto bytes = sizeof (float) * (std::uintptr_t) s.numSamples;
    if ((l < r ? r - l : l - r) < bytes)
        return false;

    const auto& p = s.preamp;
    const auto& e = s.eq;
    if (! runsOrRests (block.preamp.preIn, p[0].inMix, p[1].inMix, Preamp::activeThreshold)
        || ! runsOrRests (block.eq.eqIn, e[0].eqInMix, e[1].eqInMix, Eq::activeThreshold))
        return false;

    if (path != Path::automatic)
        forcedBlocks.fetch_add (1, std::memory_order_relaxed);

    const BlockPlan plan { block, block.preamp.preIn, block.eq.eqIn };
    if (hasAvx2 && path != Path::sse2)
        runAvx2 (s, plan);
    else
        runSse2 (s, plan);
    return true;
}
} // namespace StereoKernel
