#include "ProcessorFixture.h"
#include "engine/StateTextCheck.h"

#include <cmath>

// Thousands of damaged variants of a valid saved state: each must be restored without a
// crash and either apply as a whole or leave the processor exactly as it was.

namespace
{
juce::MemoryBlock saveOf (Vantro500Processor& p)
{
    juce::MemoryBlock block;
    p.getStateInformation (block);
    return block;
}

juce::MemoryBlock mutate (const juce::MemoryBlock& source, juce::Random& random)
{
    juce::MemoryBlock block (source);
    const int edits = 1 + random.nextInt (4);

    for (int e = 0; e < edits; ++e)
    {
        const auto size = (int) block.getSize();
        auto* bytes = static_cast<uint8_t*> (block.getData());

        switch (random.nextInt (5))
        {
            case 0: // flip one bit
                if (size > 0)
                    bytes[random.nextInt (size)] ^= (uint8_t) (1u << random.nextInt (8));
                break;
            case 1: // overwrite one byte, often with XML punctuation
            {
                static const char interesting[] = "<>/\"=&; -0123456789abcVC2!\x00\xff";
                if (size > 0)
                    bytes[random.nextInt (size)] = random.nextBool() ? (uint8_t) interesting[random.nextInt ((int) sizeof (interesting) - 1)]
                                                                     : (uint8_t) random.nextInt (256);
                break;
            }
            case 2: // cut the tail
                block.setSize ((size_t) random.nextInt (size + 1));
                break;
            case 3: // remove a run from the middle
                if (size > 1)
                {
                    const int start = random.nextInt (size);
                    block.removeSection ((size_t) start, (size_t) random.nextInt (std::min (64, size - start) + 1));
                }
                break;
            case 4: // insert a run
            {
                uint8_t run[16];
                const int n = 1 + random.nextInt (16);
                for (int i = 0; i < n; ++i)
                    run[i] = (uint8_t) random.nextInt (256);
                block.insert (run, (size_t) n, (size_t) random.nextInt (size + 1));
                break;
            }
            default:
                break;
        }
    }
    return block;
}

// What an accepted document binds: the last MidiLearn child's Map entries, in order,
// one id per CC and one CC per id.
std::vector<MidiLearnMap::Mapping> expectedBindings (const juce::XmlElement& root)
{
    const juce::XmlElement* last = nullptr;
    for (auto* child : root.getChildIterator())
        if (child->hasTagName ("MidiLearn"))
            last = child;

    std::array<juce::String, 128> slots;
    if (last != nullptr)
    {
        for (auto* map : last->getChildIterator())
        {
            if (! map->hasTagName ("Map") || ! map->hasAttribute ("cc"))
                continue;
            const auto id = map->getStringAttribute ("param");
            const auto cc = std::strtol (map->getStringAttribute ("cc").toRawUTF8(), nullptr, 10);
            if (cc < 0 || cc > 127 || id.isEmpty())
                continue;
            for (auto& s : slots)
                if (s == id)
                    s.clear();
            slots[(size_t) cc] = id;
        }
    }

    std::vector<MidiLearnMap::Mapping> result;
    for (int cc = 0; cc < 128; ++cc)
        if (slots[(size_t) cc].isNotEmpty())
            result.emplace_back (cc, slots[(size_t) cc]);
    return result;
}

bool acceptable (const juce::XmlElement* xml)
{
    if (xml == nullptr || ! xml->hasTagName ("VANTRO500"))
        return false;
    for (auto* child : xml->getChildIterator())
        if (child->hasAttribute ("value") && ! std::isfinite (child->getDoubleAttribute ("value")))
            return false;
    return true;
}
} // namespace

TEST (StateMutation, EveryDamagedBlobAppliesWhollyOrChangesNothing)
{
    // The source state: non-default values and several bindings.
    Vantro500Processor source;
    source.apvts.getParameter ("drive")->setValueNotifyingHost (0.8f);
    source.apvts.getParameter ("eq_in")->setValueNotifyingHost (0.0f);
    source.midiLearnMap.assign (1, "drive");
    source.midiLearnMap.assign (17, "mid_q");
    source.midiLearnMap.assign (99, "hf_gain");
    const auto valid = saveOf (source);

    // The processor under test starts each round from a different, known state.
    Vantro500Processor processor;
    processor.apvts.getParameter ("sat")->setValueNotifyingHost (0.3f);
    processor.midiLearnMap.assign (50, "mix");
    const auto baseline = saveOf (processor);

    juce::Random random (20261214);
    int applied = 0, refused = 0;

    for (int round = 0; round < 4000; ++round)
    {
        processor.setStateInformation (baseline.getData(), (int) baseline.getSize());
        processor.midiLearnMap.arm ("output");

        const auto blob = mutate (valid, random);
        processor.setStateInformation (blob.getData(), (int) blob.getSize());

        // The framework's parser is only safe on screened text (engine/StateTextCheck.h).
        const auto screened = isStateTextSafeToParse (blob.getData(), (int) blob.getSize());
        const auto xml = screened ? juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize()) : nullptr;
        if (acceptable (xml.get()))
        {
            ++applied;
            ASSERT_EQ (processor.midiLearnMap.getMappings(), expectedBindings (*xml)) << "round " << round;
            ASSERT_FALSE (processor.midiLearnMap.learnArmed.load()) << "round " << round;
        }
        else
        {
            ++refused;
            ASSERT_EQ (saveOf (processor), baseline) << "round " << round;
            ASSERT_TRUE (processor.midiLearnMap.learnArmed.load()) << "round " << round;
        }

        // Whatever was restored saves again as a well-formed state.
        const auto again = saveOf (processor);
        ASSERT_NE (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize()), nullptr);
    }

    // Both outcomes must have been exercised for the test to mean anything.
    EXPECT_GT (applied, 100);
    EXPECT_GT (refused, 100);
}
