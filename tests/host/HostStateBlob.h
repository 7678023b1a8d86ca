#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The layers of the state a VST3 host keeps for the plug-in, outside in:
//   the host's own block (the framework's hosting writes an XML "VST3PluginState" with
//   the base-64 component and controller states),
//   the component state the plug-in's VST3 wrapper writes: the processor's saved state
//   followed by the wrapper's private data, which ends with "JUCEPrivateData",
//   and the processor's saved state: the framework's XML-in-memory block ("VC2!").
namespace HostStateBlob
{
struct ComponentState
{
    juce::MemoryBlock processorState; // the processor's own block, up to its closing zero
    juce::MemoryBlock wrapperData;    // everything the wrapper appended behind it
};

// The component state inside a host block, or nothing when the block has none.
std::optional<juce::MemoryBlock> componentState (const juce::MemoryBlock& hostBlock);

// The host block with its component state replaced; empty when the host block is not one.
juce::MemoryBlock withComponentState (const juce::MemoryBlock& hostBlock, const juce::MemoryBlock& component);

// Splits a component state at the end of the processor's block (magic, length, text and
// the closing zero byte); nothing when the front is not such a block.
std::optional<ComponentState> split (const juce::MemoryBlock& component);

// The processor's XML document inside a host block, or nullptr.
std::unique_ptr<juce::XmlElement> processorXml (const juce::MemoryBlock& hostBlock);

// The host block with the processor's document replaced, the wrapper's data kept;
// empty when the host block holds no processor state.
juce::MemoryBlock withProcessorXml (const juce::MemoryBlock& hostBlock, const juce::XmlElement& document);
// The host block with these (cc, id) bindings added to the processor's "MidiLearn"
// element, as a session saved after learning them would hold them; empty when the host
// block holds no processor state with such an element.
juce::MemoryBlock withBindings (const juce::MemoryBlock& hostBlock, const std::vector<std::pair<int, juce::String>>& bindings);
} // namespace HostStateBlob
