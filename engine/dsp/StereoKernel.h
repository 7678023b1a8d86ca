#pragma once

// The fast path of the signal chain for the common block: two separate channel buffers,
// each section either running for the whole block or faded out. Both channels travel as
// the two lanes of one vector (the filters, the smoothing and the arithmetic are the same
// per channel, so the lanes never mix), and the stages without memory (the preamp's
// waveshaper, SAT) run over a short run of frames at a time, with a vectorised tanh.
// Apart from that tanh it repeats the scalar chain's operations in the scalar chain's
// order, so its output stays within a float ulp of SignalChain::processChannel, which
// remains the reference and handles every other block.

#include "EqSection.h"
#include "PreampSection.h"
#include "SignalChain.h"

#include <array>

namespace StereoKernel
{
// Which code processes the blocks the fast path can take. The product leaves it at
// `automatic`: AVX2 where the processor has it, SSE2 everywhere else. Tests and the
// benchmark force each path to compare them; `scalar` sends every block down the
// reference chain. Forcing AVX2 on a processor without it gives SSE2.
enum class Path
{
    automatic,
    scalar,
    sse2,
    avx2
};

void forcePath (Path path) noexcept;
bool cpuHasAvx2() noexcept;

// Blocks the fast path has processed while a path was forced, so that a comparison can
// tell that it compared something. Not counted in the product's own setting, where
// instances on many audio threads would otherwise all write to one place.
long blocksTakenWhileForced() noexcept;

struct Stereo
{
    float* left;
    float* right;
    int numSamples;
    std::array<PreampChannelState, 2>& preamp;
    std::array<EqChannelState, 2>& eq;
    std::array<float, 2>& inputEnvelope;
    std::array<float, 2>& outputEnvelope;
};

// Processes the block and returns true when the fast path takes it; returns false,
// having touched nothing, for a block the scalar chain must process: a section switched
// off but not yet faded out, channels sharing memory, a single frame.
bool process (const Stereo& stereo, const ChainBlock& block) noexcept;
} // namespace StereoKernel
