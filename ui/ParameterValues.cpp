#include "ParameterValues.h"

namespace osk::ui
{

double realValueOf (const juce::RangedAudioParameter& parameter, float normalised)
{
    const auto clamped = juce::jlimit (0.0f, 1.0f, normalised);

    // A host may leave a switch anywhere between 0 and 1; the page is promised 0 or 1.
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return clamped >= 0.5f ? 1.0 : 0.0;

    return (double) parameter.convertFrom0to1 (clamped);
}

juce::var makeParamItem (const juce::RangedAudioParameter& parameter, float normalised)
{
    auto* item = new juce::DynamicObject();
    item->setProperty ("id", parameter.getParameterID());
    item->setProperty ("value", realValueOf (parameter, normalised));
    return juce::var (item);
}

} // namespace osk::ui
