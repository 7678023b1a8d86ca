#include "PageEvents.h"
#include "PanelTick.h"

#include <cmath>

namespace osk::ui
{

juce::RangedAudioParameter* findParameter (Vantro500Processor& processor, const juce::var& idValue)
{
    return processor.apvts.getParameter (idValue.toString());
}

namespace
{
void setFromPage (Vantro500Processor& processor, const juce::var& payload, BootEchoes* echoes)
{
    auto* parameter = findParameter (processor, payload["id"]);

    if (parameter == nullptr)
        return;

    const auto real = (float) (double) payload["value"];

    // A text such as "nan" reads as not-a-number, which no range limits; it would reach
    // the signal chain as a parameter value and silence it.
    if (std::isnan (real))
        return;

    const auto normalised = juce::jlimit (0.0f, 1.0f, parameter->getNormalisableRange().convertTo0to1 (real));
    const auto current = parameter->getValue();

    if (echoes != nullptr && echoes->isStale (parameter->getParameterIndex(), normalised, current))
        return;

    // The page hands back every value it boots with; the host counts each reported change
    // as an edit of its session, so a value the parameter already holds (within the
    // panel's own threshold of a move) is not set again.
    if (std::abs (normalised - current) <= parameterChangeThreshold)
        return;

    parameter->setValueNotifyingHost (normalised);
}
} // namespace

void onSetParamEvent (Vantro500Processor& processor, const juce::var& payload)
{
    setFromPage (processor, payload, nullptr);
}

void onSetParamEvent (Vantro500Processor& processor, const juce::var& payload, BootEchoes& echoes)
{
    setFromPage (processor, payload, &echoes);
}

void onGestureEvent (Vantro500Processor& processor, const juce::var& payload)
{
    auto* parameter = findParameter (processor, payload["id"]);

    if (parameter == nullptr)
        return;

    if ((bool) payload["begin"])
        parameter->beginChangeGesture();
    else
        parameter->endChangeGesture();
}

void onMidiLearnAction (Vantro500Processor& processor, const juce::var& payload)
{
    const auto action = payload["action"].toString();
    const auto id = payload["id"].toString();
    auto& table = processor.midiLearnMap;

    // The table's own operations take its lock, so a state restore on a host thread never
    // sees a half-written target or binding. Clearing goes through the processor, which
    // tells the host when saved bindings went; arming and cancelling change nothing saved.
    if (action == "arm")
        table.arm (id);
    else if (action == "cancel")
        table.cancel();
    else if (action == "clear")
        processor.removeMidiLearnBindings (id);
    else if (action == "clearAll")
        processor.clearMidiLearn();
}

} // namespace osk::ui
