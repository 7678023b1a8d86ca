/*
 * Takes apart and rebuilds the nested state a VST3 host block holds. componentState and
 * withComponentState move between the host's XML block and the base-64 component bytes. split cuts
 * those bytes at the end of the processor's block, and processorXml and withProcessorXml chain
 * these steps to read or replace the processor's document while keeping the wrapper's trailing
 * data. Each function returns nothing, nullptr or an empty block as soon as one layer fails to
 * parse.
 */
#include "HostStateBlob.h"

namespace
{
const char* const componentTag = "IComponent";
constexpr juce::uint32 xmlBlockMagic = 0x21324356; // "VC2!"
} // namespace

std::optional<juce::MemoryBlock> HostStateBlob::componentState (const juce::MemoryBlock& hostBlock)
{
    const auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    if (host == nullptr)
        return std::nullopt;

    auto* component = host->getChildByName (componentTag);
    if (component == nullptr)
        return std::nullopt;

    juce::MemoryBlock bytes;
    // Fails when the element's text is not valid base 64.
    if (! bytes.fromBase64Encoding (component->getAllSubText()))
        return std::nullopt;

    return bytes;
}

juce::MemoryBlock HostStateBlob::withComponentState (const juce::MemoryBlock& hostBlock, const juce::MemoryBlock& component)
{
    auto host = juce::AudioProcessor::getXmlFromBinary (hostBlock.getData(), (int) hostBlock.getSize());
    if (host == nullptr)
        return {};

    // Removing every matching child first leaves exactly one component element after the insert.
    host->deleteAllChildElementsWithTagName (componentTag);
    // The hosting reads the component state by name, so its place among the children does not matter.
    host->createNewChildElement (componentTag)->addTextElement (component.toBase64Encoding());

    juce::MemoryBlock result;
    juce::AudioProcessor::copyXmlToBinary (*host, result);
    return result;
}

std::optional<HostStateBlob::ComponentState> HostStateBlob::split (const juce::MemoryBlock& component)
{
    const auto size = component.getSize();
    // Nine bytes is the smallest possible block: 4 of magic, 4 of length and the closing zero of
    // an empty text.
    if (size < 9)
        return std::nullopt;

    const auto* bytes = static_cast<const juce::uint8*> (component.getData());
    if (juce::ByteOrder::littleEndianInt (bytes) != xmlBlockMagic)
        return std::nullopt;

    const auto textLength = (size_t) juce::ByteOrder::littleEndianInt (bytes + 4);
    // Example: a text length of 100 gives 109, with the header at 0–7, the text at 8–107 and the
    // zero at 108.
    const auto blockSize = 8 + textLength + 1;
    // Rejects a length that runs past the data and a block whose last byte is not the closing
    // zero.
    if (blockSize > size || bytes[blockSize - 1] != 0)
        return std::nullopt;

    ComponentState parts;
    parts.processorState.append (bytes, blockSize);
    // wrapperData is empty when the processor's block fills the whole component state.
    parts.wrapperData.append (bytes + blockSize, size - blockSize);
    return parts;
}

std::unique_ptr<juce::XmlElement> HostStateBlob::processorXml (const juce::MemoryBlock& hostBlock)
{
    const auto component = componentState (hostBlock);
    if (! component.has_value())
        return nullptr;

    const auto parts = split (*component);
    if (! parts.has_value())
        return nullptr;

    return juce::AudioProcessor::getXmlFromBinary (parts->processorState.getData(), (int) parts->processorState.getSize());
}

juce::MemoryBlock HostStateBlob::withProcessorXml (const juce::MemoryBlock& hostBlock, const juce::XmlElement& document)
{
    const auto component = componentState (hostBlock);
    if (! component.has_value())
        return {};

    const auto parts = split (*component);
    if (! parts.has_value())
        return {};

    juce::MemoryBlock rebuilt;
    juce::AudioProcessor::copyXmlToBinary (document, rebuilt);
    // The wrapper's bytes go back behind the new block, so the layout split expects is kept.
    rebuilt.append (parts->wrapperData.getData(), parts->wrapperData.getSize());
    return withComponentState (hostBlock, rebuilt);
}

juce::MemoryBlock HostStateBlob::withBindings (const juce::MemoryBlock& hostBlock,
                                              const std::vector<std::pair<int, juce::String>>& bindings)
{
    auto document = processorXml (hostBlock);
    if (document == nullptr)
        return {};

    auto* midiLearn = document->getChildByName ("MidiLearn");
    if (midiLearn == nullptr)
        return {};

    // Bindings are appended after any existing Map children, and existing ones for the same cc are
    // left in place.
    for (const auto& [cc, id] : bindings)
    {
        auto* map = midiLearn->createNewChildElement ("Map");
        map->setAttribute ("cc", cc);
        map->setAttribute ("param", id);
    }

    return withProcessorXml (hostBlock, *document);
}
