#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "MidiLearnMap.h"
#include "ParameterTargets.h"
#include "ParameterTargetsReader.h"
#include "dsp/EqSection.h"
#include "dsp/PreampSection.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

class Vst3MainBusWidth;

// The plug-in's audio processor: owns the parameters, the level readings, every piece of
// signal-chain state and the MIDI learn table for the whole life of one plug-in instance.
class Vantro500Processor : public juce::AudioProcessor,
                           public juce::VST3ClientExtensions,
                           private juce::Timer
{
public:
    Vantro500Processor();
    ~Vantro500Processor() override;

    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    // The framework's double-precision overload stays in view; hosts never call it, since
    // the processor does not claim double-precision support.
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    // VST3: the host's audio-processor interface keeps the main buses at the width agreed
    // with the host (Vst3MainBusWidth.h says why).
    int32_t queryIAudioProcessor (const Steinberg::TUID iid, void** obj) override;

    // Sets a parameter by id to a normalised value as a user's edit would; unknown ids do nothing.
    void setParameterNotifyingHost (const juce::String& id, float normalisedValue);

    // One tick of the processor timer (every 33 ms on the message thread): completes an
    // armed learn (telling the host when that changed the bindings), then applies the last
    // value of each bound CC noted since the last tick.
    void runMidiLearnTick();

    // The editor's "clear" (one id's bindings) and "clearAll" (every binding, and any
    // learn) on the MIDI learn table, telling the host when a binding went; message thread.
    void removeMidiLearnBindings (const juce::String& id);
    void clearMidiLearn();

    // The parameter tree (state type "VANTRO500").
    juce::AudioProcessorValueTreeState apvts;

    // Level readings (left, right), linear, published by the audio thread after each block.
    std::array<std::atomic<float>, 2> inputMeter {};
    std::array<std::atomic<float>, 2> outputMeter {};

private:
    void timerCallback() override;
    void keepValuesOfParametersMissingFrom (juce::XmlElement& parameters) const;
    void tellHostBindingsChanged();

    std::array<PreampChannelState, 2> preampState {};
    std::array<EqChannelState, 2> eqState {};
    SmoothedEqSettings smoothedEq {};
    ChainFilterCache filterCache;
    ParameterTargets targets {};
    ParameterTargetsReader parameterReader { apvts };
    double sampleRate = 48000.0;
    std::array<float, 2> inputEnvelope { 0.0f, 0.0f };
    std::array<float, 2> outputEnvelope { 0.0f, 0.0f };

    // Made on the host's first request for the interface; none outside a VST3 wrapper.
    std::once_flag vst3BusWidthMade;
    std::unique_ptr<Vst3MainBusWidth> vst3BusWidth;

public:
    // CC bindings and learn state; the editor arms, cancels and lists it, and clears it
    // through the processor.
    MidiLearnMap midiLearnMap;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Vantro500Processor)
};
