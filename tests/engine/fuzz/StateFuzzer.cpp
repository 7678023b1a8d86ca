#include "engine/Vantro500Processor.h"

#include <cstdint>
#include <cstdlib>

// Coverage-guided fuzzing of the saved-state restore: any byte string a host might hand
// back must restore without a crash, a leak or undefined behaviour, and leave a state that
// saves again.

namespace
{
// Kept for the life of the process and never destroyed: the framework's own shutdown
// objects are statics too, and their order at exit is not ours to choose.
Vantro500Processor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* instance = new Vantro500Processor();
    juce::ignoreUnused (juce);
    return *instance;
}
} // namespace

// The fuzzer's entry points, which its runtime looks up by name.
extern "C" int LLVMFuzzerInitialize (int*, char***);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // With VANTRO500_FUZZ_SEED set, write a valid state there to seed the corpus.
    if (const char* seedPath = std::getenv ("VANTRO500_FUZZ_SEED"))
    {
        auto& p = processor();
        p.midiLearnMap.assign (7, "drive");
        p.midiLearnMap.assign (64, "mix");
        juce::MemoryBlock block;
        p.getStateInformation (block);
        juce::File (seedPath).replaceWithData (block.getData(), block.getSize());
        std::_Exit (0);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    p.setStateInformation (data, (int) size);

    juce::MemoryBlock again;
    p.getStateInformation (again);
    if (juce::AudioProcessor::getXmlFromBinary (again.getData(), (int) again.getSize()) == nullptr)
        std::abort();

    return 0;
}
