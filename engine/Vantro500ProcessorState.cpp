#include "Vantro500Processor.h"
#include "StateTextCheck.h"

#include <cmath>
#include <cstdlib>

// The saved state: the parameter tree's XML with one "MidiLearn" element appended last,
// in the framework's XML-in-memory-block form.

namespace
{
const char* const midiLearnTag = "MidiLearn";
const char* const mapTag = "Map";
const char* const ccAttribute = "cc";
const char* const paramAttribute = "param";

// A parameter value that is not a finite number would poison the signal chain; such a
// document is treated as damaged.
bool hasOnlyFiniteParameterValues (const juce::XmlElement& root)
{
    for (auto* child : root.getChildIterator())
        if (child->hasAttribute ("value") && ! std::isfinite (child->getDoubleAttribute ("value")))
            return false;

    return true;
}

std::vector<MidiLearnMap::Mapping> readBindings (const juce::XmlElement& root)
{
    std::vector<MidiLearnMap::Mapping> bindings;

    // The save appends its element last; a document with several takes the last one.
    const juce::XmlElement* midiLearn = nullptr;
    for (auto* child : root.getChildIterator())
        if (child->hasTagName (midiLearnTag))
            midiLearn = child;

    if (midiLearn == nullptr)
        return bindings;

    for (auto* map : midiLearn->getChildIterator())
    {
        if (! map->hasTagName (mapTag) || ! map->hasAttribute (ccAttribute))
            continue;

        const auto id = map->getStringAttribute (paramAttribute);
        // Read as the C library reads a leading integer, so "12abc" is 12 and "abc" is 0;
        // long and clamped first so that a huge number cannot overflow into range.
        const auto text = map->getStringAttribute (ccAttribute);
        const auto cc = std::strtol (text.toRawUTF8(), nullptr, 10);

        if (cc >= 0 && cc <= 127 && id.isNotEmpty())
            bindings.emplace_back ((int32_t) cc, id);
    }

    return bindings;
}
} // namespace

void Vantro500Processor::keepValuesOfParametersMissingFrom (juce::XmlElement& parameters) const
{
    // The parameter tree would reset a parameter that the document does not mention to its
    // default; a state written before that parameter existed should leave it where it is.
    for (auto* p : getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (ranged == nullptr || parameters.getChildByAttribute ("id", ranged->getParameterID()) != nullptr)
            continue;

        auto* child = parameters.createNewChildElement ("PARAM");
        child->setAttribute ("id", ranged->getParameterID());
        child->setAttribute ("value", (double) ranged->convertFrom0to1 (ranged->getValue()));
    }
}

void Vantro500Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = apvts.copyState();
    auto xml = state.createXml();
    if (xml == nullptr)
        return;

    auto* midiLearn = new juce::XmlElement (midiLearnTag);
    for (const auto& [cc, id] : midiLearnMap.getMappings())
    {
        auto* map = midiLearn->createNewChildElement (mapTag);
        map->setAttribute (ccAttribute, juce::String (cc));
        map->setAttribute (paramAttribute, id);
    }
    xml->addChildElement (midiLearn);

    copyXmlToBinary (*xml, destData);
}

void Vantro500Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0 || ! isStateTextSafeToParse (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType().toString()))
        return;

    if (! hasOnlyFiniteParameterValues (*xml))
        return;

    // Everything is read before anything is applied, so a restore is all or nothing.
    const auto bindings = readBindings (*xml);

    juce::XmlElement parameters (*xml);
    // The root matched ignoring case; the tree takes its type from the root's spelling, so
    // the declared one is put back or the next save would write "<vantro500>".
    parameters.setTagName (apvts.state.getType().toString());
    parameters.deleteAllChildElementsWithTagName (midiLearnTag);
    keepValuesOfParametersMissingFrom (parameters);
    apvts.replaceState (juce::ValueTree::fromXml (parameters));

    midiLearnMap.replaceBindings (bindings);
}
