#include "PanelTick.h"
#include "ParameterValues.h"

#include <cmath>

namespace osk::ui
{

namespace
{
constexpr float meterOffsetDb = 40.0f;
constexpr float meterSpanDb = 40.0f;
constexpr float meterCeiling = 1.3f;

const juce::Identifier& paramsEvent() { static const juce::Identifier id ("params"); return id; }
const juce::Identifier& meterEvent()  { static const juce::Identifier id ("meter");  return id; }
const juce::Identifier& statusEvent() { static const juce::Identifier id ("status"); return id; }

juce::var buildMeterObject (const Vantro500Processor& processor)
{
    const auto in = std::max (processor.inputMeter[0].load(), processor.inputMeter[1].load());
    const auto out = std::max (processor.outputMeter[0].load(), processor.outputMeter[1].load());

    auto* meter = new juce::DynamicObject();
    meter->setProperty ("in", (double) levelToMeterPosition (in));
    meter->setProperty ("out", (double) levelToMeterPosition (out));
    return juce::var (meter);
}
} // namespace

float levelToMeterPosition (float level) noexcept
{
    // Written so that a level that is not a number lands on the floor as well.
    if (! (level > 0.0f))
        return 0.0f;

    const auto position = (20.0f * std::log10 (level) + meterOffsetDb) / meterSpanDb;
    return juce::jlimit (0.0f, meterCeiling, position);
}

juce::var buildStatusObject (const MidiLearnMap& table)
{
    const auto learnStatus = table.getLearnStatus();

    juce::Array<juce::var> bindings;
    for (const auto& [cc, id] : learnStatus.mappings)
    {
        auto* binding = new juce::DynamicObject();
        binding->setProperty ("cc", (int) cc);
        binding->setProperty ("id", id);
        bindings.add (juce::var (binding));
    }

    auto* status = new juce::DynamicObject();
    status->setProperty ("midiLearn", learnStatus.learnTarget);
    status->setProperty ("midiMap", bindings);
    return juce::var (status);
}

void runPanelTick (Vantro500Processor& processor, juce::Array<float>& lastValues,
                   juce::String& lastMeterJson, juce::String& lastStatusJson, const PageEventSink& emit)
{
    const auto& parameters = processor.getParameters();

    // Each value is read once: the reading that is compared is the one reported and the
    // one kept, so a host change landing during the tick is never recorded unsent.
    juce::Array<float> readings;
    readings.ensureStorageAllocated (parameters.size());
    juce::Array<juce::var> moved;

    for (int i = 0; i < parameters.size(); ++i)
    {
        const auto value = parameters.getUnchecked (i)->getValue();
        readings.add (value);

        // Written so that a difference that is not a number counts as no move.
        if (i < lastValues.size() && ! (std::abs (value - lastValues.getUnchecked (i)) > parameterChangeThreshold))
            continue;

        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameters.getUnchecked (i)))
            moved.add (makeParamItem (*ranged, value));
    }

    lastValues.swapWith (readings);

    if (! moved.isEmpty())
        emit (paramsEvent(), moved);

    const auto meter = buildMeterObject (processor);
    auto meterText = juce::JSON::toString (meter, true);

    if (meterText != lastMeterJson)
    {
        lastMeterJson = std::move (meterText);
        emit (meterEvent(), meter);
    }

    const auto status = buildStatusObject (processor.midiLearnMap);
    auto text = juce::JSON::toString (status, true);

    if (text == lastStatusJson)
        return;

    // Kept before the push: a status the page misses is not sent again until it changes.
    lastStatusJson = std::move (text);
    emit (statusEvent(), status);
}

} // namespace osk::ui
