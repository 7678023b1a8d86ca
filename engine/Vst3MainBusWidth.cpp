#include "Vst3MainBusWidth.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <algorithm>
#include <array>

namespace
{
using namespace Steinberg;

// Only the main buses are ever narrowed: the plug-in has one audio bus each way.
constexpr int32 maxHostBuses = 1;

class MainBusWidthProcessor final : public Vst::IAudioProcessor,
                                    public Vst3MainBusWidth
{
public:
    MainBusWidthProcessor (juce::AudioProcessor& p, Vst::IAudioProcessor& framework)
        : processor (p), inner (framework) {}

    void* acquireAudioProcessorInterface() override
    {
        addRef();
        return static_cast<Vst::IAudioProcessor*> (this);
    }

    // The component's identity and lifetime are the framework's: asking this interface
    // for any other one, or for itself, is asking the component.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override { return inner.queryInterface (iid, obj); }
    uint32 PLUGIN_API addRef() override { return inner.addRef(); }
    uint32 PLUGIN_API release() override { return inner.release(); }

    tresult PLUGIN_API setBusArrangements (Vst::SpeakerArrangement* inputs, int32 numIns,
                                           Vst::SpeakerArrangement* outputs, int32 numOuts) override
    {
        return inner.setBusArrangements (inputs, numIns, outputs, numOuts);
    }

    tresult PLUGIN_API getBusArrangement (Vst::BusDirection dir, int32 index, Vst::SpeakerArrangement& arr) override
    {
        return inner.getBusArrangement (dir, index, arr);
    }

    tresult PLUGIN_API canProcessSampleSize (int32 size) override { return inner.canProcessSampleSize (size); }
    uint32 PLUGIN_API getLatencySamples() override { return inner.getLatencySamples(); }
    tresult PLUGIN_API setupProcessing (Vst::ProcessSetup& setup) override { return inner.setupProcessing (setup); }
    tresult PLUGIN_API setProcessing (TBool state) override { return inner.setProcessing (state); }
    uint32 PLUGIN_API getTailSamples() override { return inner.getTailSamples(); }

    // Audio thread: no lock, no allocation; the host's bus descriptions are copied to the
    // stack, never changed in place.
    tresult PLUGIN_API process (Vst::ProcessData& data) override
    {
        std::array<Vst::AudioBusBuffers, maxHostBuses> inputs {}, outputs {};
        const int32 agreedIn = agreedWidth (true);
        const int32 agreedOut = agreedWidth (false);

        const bool narrowIn = isWider (data.inputs, data.numInputs, agreedIn);
        const bool narrowOut = isWider (data.outputs, data.numOutputs, agreedOut);

        if (! narrowIn && ! narrowOut)
            return inner.process (data);

        auto narrowed = data;

        if (narrowIn)
        {
            inputs[0] = data.inputs[0];
            inputs[0].numChannels = agreedIn;
            narrowed.inputs = inputs.data();
        }

        if (narrowOut)
        {
            outputs[0] = data.outputs[0];
            outputs[0].numChannels = agreedOut;
            narrowed.outputs = outputs.data();
        }

        const auto result = inner.process (narrowed);

        if (narrowOut)
            clearChannelsFrom (data.outputs[0], agreedOut, data);

        return result;
    }

private:
    // Channels of the main bus as the processor holds it; 0 when it is disabled.
    int32 agreedWidth (bool isInput) const noexcept
    {
        const auto* bus = processor.getBus (isInput, 0);
        return bus != nullptr && bus->isEnabled() ? (int32) bus->getNumberOfChannels() : 0;
    }

    // The host hands over its main bus, and only that one, wider than agreed.
    static bool isWider (const Vst::AudioBusBuffers* buses, int32 numBuses, int32 agreed) noexcept
    {
        return agreed > 0 && numBuses == maxHostBuses && buses != nullptr
               && buses[0].channelBuffers32 != nullptr && buses[0].numChannels > agreed;
    }

    static void clearChannelsFrom (Vst::AudioBusBuffers& bus, int32 first, const Vst::ProcessData& data) noexcept
    {
        const auto n = (size_t) std::max (0, data.numSamples);

        for (int32 ch = first; ch < bus.numChannels; ++ch)
        {
            if (data.symbolicSampleSize == Vst::kSample64)
            {
                if (auto* samples = bus.channelBuffers64[ch])
                    std::fill (samples, samples + n, 0.0);
            }
            else if (auto* samples = bus.channelBuffers32[ch])
            {
                std::fill (samples, samples + n, 0.0f);
            }
        }
    }

    juce::AudioProcessor& processor;
    Vst::IAudioProcessor& inner;
};
} // namespace

std::unique_ptr<Vst3MainBusWidth> Vst3MainBusWidth::forComponentOf (juce::AudioProcessor& processor)
{
    // The framework's VST3 component makes itself the processor's play head when it
    // creates it, for the processor's whole life; no other wrapper's play head is a VST3
    // audio processor.
    auto* framework = dynamic_cast<Vst::IAudioProcessor*> (processor.getPlayHead());

    if (framework == nullptr)
        return nullptr;

    return std::make_unique<MainBusWidthProcessor> (processor, *framework);
}
