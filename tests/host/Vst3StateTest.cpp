#include "HostStateBlob.h"
#include "HostedPlugin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

// The saved state through the VST3 wrapper: what a host stores with its project and
// hands back to a new instance when the project is opened again.

namespace
{
struct Setting
{
    const char* name; // as the host shows it
    float normalised; // as the host sets it
    const char* id;   // as the saved state names it
    double real;      // as the saved state holds it
};

const Setting settings[] = {
    { "Drive", 0.8f, "drive", 10.8 },
    { "Mix", 0.6f, "mix", 60.0 },
    { "Eq", 0.0f, "eq_in", 0.0 },
    { "Hpf", 0.5f, "hpf", 80.0 }, // the skew puts 80 Hz at mid-travel
    { "Mid Gain", 0.75f, "mid_gain", 7.5 },
    { "Sat", 0.25f, "sat", 3.0 },
};

const std::vector<std::pair<int, juce::String>> bindings = {
    { 7, "drive" },
    { 21, "mid_gain" },
    { 127, "hf_q" },
};

// The host hears of changed parameter values through the framework's hosting, which
// turns the plug-in's restartComponent into a program-changed notice to its listeners.
class ValuesChangedLog : public juce::AudioProcessorListener
{
public:
    // Set by the test around a host call: a notice that arrives meanwhile came from inside it.
    std::atomic<bool> inHostCall { false };
    std::atomic<int> duringCall { 0 }, afterCall { 0 };

private:
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (details.programChanged)
            ++(inHostCall ? duringCall : afterCall);
    }

    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
};

// Sets Drive as the host does, and lets a block carry it to the processor.
void setDrive (juce::AudioPluginInstance& plugin, float normalised)
{
    HostedPlugin::parameter (plugin, "Drive").setValue (normalised);
    juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
    buffer.clear();
    HostedPlugin::process (plugin, buffer);
}

double savedValue (const juce::XmlElement& document, const char* id)
{
    for (auto* param : document.getChildWithTagNameIterator ("PARAM"))
        if (param->getStringAttribute ("id") == id)
            return param->getDoubleAttribute ("value", std::nan (""));
    return std::nan ("");
}

std::vector<std::pair<int, juce::String>> savedBindings (const juce::XmlElement& document)
{
    std::vector<std::pair<int, juce::String>> found;
    if (auto* midiLearn = document.getChildByName ("MidiLearn"))
        for (auto* map : midiLearn->getChildIterator())
            found.emplace_back (map->getIntAttribute ("cc", -1), map->getStringAttribute ("param"));
    return found;
}

juce::MemoryBlock hostState (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock block;
    plugin.getStateInformation (block);
    return block;
}
} // namespace

TEST (Vst3State, ValuesBindingsAndBypassSurviveTheWrappersPrivateData)
{
    juce::String error;
    auto original = HostedPlugin::create (error);
    ASSERT_NE (original, nullptr) << error;

    for (const auto& s : settings)
        HostedPlugin::parameter (*original, s.name).setValue (s.normalised);
    ASSERT_NE (original->getBypassParameter(), nullptr);
    original->getBypassParameter()->setValue (1.0f);

    juce::AudioBuffer<float> buffer (2, HostedPlugin::blockSize);
    buffer.clear();
    HostedPlugin::process (*original, buffer);

    // The values reached the processor: its own document holds them in real units,
    // with the empty "MidiLearn" element last.
    const auto saved = hostState (*original);
    {
        const auto document = HostStateBlob::processorXml (saved);
        ASSERT_NE (document, nullptr) << "no processor state inside the host's block";
        EXPECT_TRUE (document->hasTagName ("VANTRO500"));
        for (const auto& s : settings)
            EXPECT_NEAR (savedValue (*document, s.id), s.real, 1e-4 * std::max (1.0, std::abs (s.real))) << s.id;
        const auto numChildren = document->getNumChildElements();
        ASSERT_GT (numChildren, 0);
        auto* last = document->getChildElement (numChildren - 1);
        EXPECT_TRUE (last->hasTagName ("MidiLearn"));
        EXPECT_EQ (last->getNumChildElements(), 0);
    }

    // Bindings planted as a project saved after learning them would hold them.
    const auto planted = HostStateBlob::withBindings (saved, bindings);
    ASSERT_FALSE (planted.isEmpty());
    original->setStateInformation (planted.getData(), (int) planted.getSize());

    // The processor restored them: its next save writes them from its own table.
    const auto resaved = hostState (*original);
    const auto resavedDocument = HostStateBlob::processorXml (resaved);
    ASSERT_NE (resavedDocument, nullptr);
    EXPECT_EQ (savedBindings (*resavedDocument), bindings);

    const auto component = HostStateBlob::componentState (resaved);
    ASSERT_TRUE (component.has_value());
    const auto parts = HostStateBlob::split (*component);
    ASSERT_TRUE (parts.has_value());
    const std::string marker ("JUCEPrivateData");
    ASSERT_GT (parts->wrapperData.getSize(), marker.size());
    EXPECT_EQ (std::string (static_cast<const char*> (parts->wrapperData.getData()) + parts->wrapperData.getSize() - marker.size(), marker.size()),
               marker) << "the wrapper's block follows the processor's";

    // A new instance given the project's block.
    auto restored = HostedPlugin::create (error);
    ASSERT_NE (restored, nullptr) << error;
    restored->setStateInformation (resaved.getData(), (int) resaved.getSize());

    for (const auto& s : settings)
        EXPECT_NEAR (HostedPlugin::parameter (*restored, s.name).getValue(), s.normalised, 1e-6f) << s.name;
    EXPECT_EQ (restored->getBypassParameter()->getValue(), 1.0f) << "bypass lives in the wrapper's private data";

    // Saved again, it gives the same component state: values, bindings and the wrapper's data.
    const auto again = HostStateBlob::componentState (hostState (*restored));
    ASSERT_TRUE (again.has_value());
    EXPECT_EQ (*again, *component);

    original->releaseResources();
    restored->releaseResources();
}

// A host that holds a lock of its own while it hands over a state (Ardour 7.3 loading a
// preset), and takes it again when told that the values changed, must be told after its
// call has returned, and only when some value changed. An instance released before that
// notice is delivered takes the notice with it.
TEST (Vst3State, ARestoredStateTellsTheHostOnlyAfterItsCallHasReturned)
{
    juce::String error;
    auto plugin = HostedPlugin::create (error);
    ASSERT_NE (plugin, nullptr) << error;

    setDrive (*plugin, 0.25f);
    const auto state = hostState (*plugin);
    setDrive (*plugin, 0.75f);

    ValuesChangedLog log;
    plugin->addListener (&log);
    HostedPlugin::pumpMessagesUntil ([] { return false; }, 100); // nothing left from the set-up
    log.afterCall = 0;

    log.inHostCall = true;
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    log.inHostCall = false;

    EXPECT_EQ (log.duringCall.load(), 0) << "the host was told from inside its own call";
    EXPECT_TRUE (HostedPlugin::pumpMessagesUntil ([&] { return log.afterCall > 0; }, 5000))
        << "the host was never told that the values changed";
    EXPECT_NEAR (HostedPlugin::parameter (*plugin, "Drive").getValue(), 0.25f, 1e-6f);

    // The same state again changes no value: a notice would only reach the host as a
    // change of every parameter (as the state every host hands over at instantiation).
    log.afterCall = 0;
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    HostedPlugin::pumpMessagesUntil ([] { return false; }, 300);
    EXPECT_EQ (log.afterCall.load(), 0) << "a state that changed nothing was told as a change";
    plugin->removeListener (&log);

    // A state handed over, and the instance released at once: the notice still queued in
    // the plug-in must not reach a controller that is gone.
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->releaseResources();
    plugin.reset();
    HostedPlugin::pumpMessagesUntil ([] { return false; }, 300);
}

TEST (Vst3State, ADamagedProcessorBlockChangesNothing)
{
    juce::String error;
    auto plugin = HostedPlugin::create (error);
    ASSERT_NE (plugin, nullptr) << error;

    setDrive (*plugin, 0.25f);

    const auto good = HostStateBlob::withBindings (hostState (*plugin), { { 7, "drive" } });
    plugin->setStateInformation (good.getData(), (int) good.getSize());
    const auto before = HostStateBlob::componentState (hostState (*plugin));
    ASSERT_TRUE (before.has_value());

    // Damage the processor's block (its magic number) but keep the wrapper's data, as a
    // corrupted project file would arrive.
    auto damaged = *before;
    static_cast<char*> (damaged.getData())[0] = 'X';
    const auto host = HostStateBlob::withComponentState (good, damaged);
    ASSERT_FALSE (host.isEmpty());
    plugin->setStateInformation (host.getData(), (int) host.getSize());

    const auto after = HostStateBlob::componentState (hostState (*plugin));
    ASSERT_TRUE (after.has_value());
    EXPECT_EQ (*after, *before);
    EXPECT_NEAR (HostedPlugin::parameter (*plugin, "Drive").getValue(), 0.25f, 1e-6f);

    plugin->releaseResources();
}
