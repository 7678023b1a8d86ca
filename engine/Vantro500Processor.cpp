#include "Vantro500Processor.h"
#include "ParameterLayout.h"
#include "Vst3MainBusWidth.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstring>

#if VANTRO500_HAS_WEB_EDITOR
 #include "EditorFactory.h"
#endif

namespace
{
constexpr int processorTimerIntervalMs = 33;
}

Vantro500Processor::Vantro500Processor()
    : AudioProcessor (BusesProperties()
                          .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                          .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, "VANTRO500", createParameterLayout())
{
    startTimer (processorTimerIntervalMs);
}

Vantro500Processor::~Vantro500Processor()
{
    // The Timer base would only stop after the members are gone; a tick must never see
    // a half-destroyed MIDI learn table or parameter tree.
    stopTimer();
}

const juce::String Vantro500Processor::getName() const { return "OSK VANTRO 500"; }

void Vantro500Processor::releaseResources() {}

double Vantro500Processor::getTailLengthSeconds() const { return 0.0; }
bool Vantro500Processor::acceptsMidi() const { return true; }
bool Vantro500Processor::producesMidi() const { return false; }

juce::AudioProcessorEditor* Vantro500Processor::createEditor()
{
   #if VANTRO500_HAS_WEB_EDITOR
    return createVantro500Editor (*this);
   #else
    // A build without the web editor still gives the host a way to change the parameters.
    return new juce::GenericAudioProcessorEditor (*this);
   #endif
}

bool Vantro500Processor::hasEditor() const { return true; }

int Vantro500Processor::getNumPrograms() { return 1; }
int Vantro500Processor::getCurrentProgram() { return 0; }
void Vantro500Processor::setCurrentProgram (int) {}
const juce::String Vantro500Processor::getProgramName (int) { return {}; }
void Vantro500Processor::changeProgramName (int, const juce::String&) {}

bool Vantro500Processor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto mainIn = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                     : layouts.inputBuses.getReference (0);
    const auto mainOut = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled()
                                                       : layouts.outputBuses.getReference (0);

    if (mainIn != mainOut)
        return false;

    return mainOut == juce::AudioChannelSet::mono() || mainOut == juce::AudioChannelSet::stereo();
}

int32_t Vantro500Processor::queryIAudioProcessor (const Steinberg::TUID iid, void** obj)
{
    *obj = nullptr;

    if (std::memcmp (iid, Steinberg::Vst::IAudioProcessor_iid, sizeof (Steinberg::TUID)) != 0)
        return Steinberg::kNoInterface;

    std::call_once (vst3BusWidthMade, [this] { vst3BusWidth = Vst3MainBusWidth::forComponentOf (*this); });

    if (vst3BusWidth == nullptr)
        return Steinberg::kNoInterface;

    *obj = vst3BusWidth->acquireAudioProcessorInterface();
    return Steinberg::kResultOk;
}

void Vantro500Processor::setParameterNotifyingHost (const juce::String& id, float normalisedValue)
{
    if (auto* parameter = apvts.getParameter (id))
        parameter->setValueNotifyingHost (normalisedValue);
}

void Vantro500Processor::timerCallback()
{
    runMidiLearnTick();
}

void Vantro500Processor::runMidiLearnTick()
{
    // Learn first: the CC event that completes a learn has its pending value discarded by
    // the binding, so it never moves the parameter it has just been bound to.
    if (midiLearnMap.completeLearn())
        tellHostBindingsChanged();

    for (int32_t cc = 0; cc < MidiLearnMap::numCcs; ++cc)
    {
        const auto value = midiLearnMap.pendingValues[(size_t) cc].exchange (-1);
        if (value < 0)
            continue;

        const auto id = midiLearnMap.getParameterForCc (cc);
        if (id.isNotEmpty())
            setParameterNotifyingHost (id, (float) value / 127.0f);
    }
}

void Vantro500Processor::removeMidiLearnBindings (const juce::String& id)
{
    if (midiLearnMap.removeParameter (id))
        tellHostBindingsChanged();
}

void Vantro500Processor::clearMidiLearn()
{
    if (midiLearnMap.clearAll())
        tellHostBindingsChanged();
}

void Vantro500Processor::tellHostBindingsChanged()
{
    // The bindings are saved state no parameter carries, and a host such as Ardour marks
    // its session changed only when told: a binding learnt after a save would otherwise be
    // lost on quit. Called outside the table's lock, as the host may ask for the state.
    updateHostDisplay (ChangeDetails{}.withNonParameterStateChanged (true));
}
