#include "Vantro500Processor.h"
#include "dsp/ChainFilters.h"
#include "dsp/LevelFollower.h"
#include "dsp/SignalChain.h"
#include "dsp/StereoKernel.h"
#include "dsp/Smoothing.h"

#include <algorithm>

// prepareToPlay and processBlock: processBlock is the only code that runs on the audio
// thread. It takes no lock, allocates nothing and waits for nothing.

void Vantro500Processor::prepareToPlay (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    preampState = {};
    eqState = {};
    smoothedEq = {};
    inputEnvelope = { 0.0f, 0.0f };
    outputEnvelope = { 0.0f, 0.0f };
}

void Vantro500Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numCh = std::min (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();

    // Controllers are noted for every block, also one with no channel or no sample.
    midiLearnMap.captureControlChanges (midi);

    if (numCh <= 0 || n <= 0)
        return;

    targets = parameterReader.read();

    const double fs = sampleRate;
    const double cPre = Smoothing::onePoleCoefficient (Preamp::smoothingSeconds, fs);
    const double cEq = Smoothing::onePoleCoefficient (Eq::smoothingSeconds, fs);

    EqGlide::advance (smoothedEq, targets, fs);
    const auto& filters = filterCache.designFor (fs, smoothedEq);

    const ChainBlock block {
        Preamp::makeBlock (targets.preIn, targets.driveDb, targets.outputDb, targets.mix, cPre, fs),
        Eq::makeBlock (targets.eqIn, cEq, smoothedEq, filters),
        LevelFollower::coefficient (fs)
    };

    // Stereo blocks mostly go through the vector kernel; whatever it declines, the scalar
    // chain processes, channel after channel.
    const bool fast = numCh == 2
                      && StereoKernel::process ({ buffer.getWritePointer (0), buffer.getWritePointer (1), n,
                                                  preampState, eqState, inputEnvelope, outputEnvelope },
                                                block);

    for (int ch = 0; ch < numCh && ! fast; ++ch)
        SignalChain::processChannel (buffer.getWritePointer (ch), n,
                                     preampState[(size_t) ch], eqState[(size_t) ch],
                                     inputEnvelope[(size_t) ch], outputEnvelope[(size_t) ch],
                                     block);

    // Mono reads as the same level on both sides.
    const size_t right = numCh == 2 ? 1 : 0;
    inputMeter[0].store (inputEnvelope[0]);
    inputMeter[1].store (inputEnvelope[right]);
    outputMeter[0].store (outputEnvelope[0]);
    outputMeter[1].store (outputEnvelope[right]);
}
