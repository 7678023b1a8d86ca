// Hosts make the editor without showing it: to learn that there is one (twice before each
// real opening, in one host), while a session loads, when a menu opens. Such an editor of
// the built VST3 bundle starts no helper process and reads nothing; the one shown starts
// exactly one helper and writes the boot dump of its showing.

#include "tests/host/HostedPlugin.h"
#include "tests/webview/ProcessProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

namespace
{
bool pump (const std::function<bool()>& done, int timeoutMs = 60000)
{
    return HostedPlugin::pumpMessagesUntil (done, timeoutMs);
}

int runningHelpers()
{
    const auto all = webtest::descendantsOf (::getpid());
    return (int) std::count_if (all.begin(), all.end(), [] (pid_t p)
    {
        return webtest::processIsAlive (p) && webtest::commandName (p) == "vantro500-webvi";
    });
}

// The process's descendants that are alive (zombies are not).
int liveDescendants()
{
    const auto all = webtest::descendantsOf (::getpid());
    return (int) std::count_if (all.begin(), all.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
}
} // namespace

TEST (Vst3UnseenEditor, EditorsNeverShownStartNothingAndTheShownOneStartsOneHelper)
{
    // Helpers of earlier tests in this program are gone first.
    ASSERT_TRUE (pump ([] { return webtest::descendantsOf (::getpid()).empty(); }));

    juce::String error;
    auto plugin = HostedPlugin::create (error);
    ASSERT_NE (plugin, nullptr) << error;

    juce::TemporaryFile dumpName (".js");
    const auto dump = dumpName.getFile();
    ::setenv ("VANTRO500_DUMP_WEB_BOOT", dump.getFullPathName().toRawUTF8(), 1);

    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE (i);
        std::unique_ptr<juce::AudioProcessorEditor> unseen (plugin->createEditorIfNeeded());
        ASSERT_NE (unseen, nullptr);

        // Nothing starts later either, while the host goes on with its messages.
        pump ([] { return false; }, 300);
        EXPECT_EQ (liveDescendants(), 0);
        unseen.reset();
        EXPECT_EQ (liveDescendants(), 0);
    }

    EXPECT_FALSE (dump.exists()) << "an unseen editor wrote the boot dump";

    // The host's change between the making and the showing is what the dump holds.
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    HostedPlugin::parameter (*plugin, "Drive").setValueNotifyingHost ((4.0f + 18.0f) / 36.0f);
    pump ([] { return false; }, 100);
    EXPECT_EQ (liveDescendants(), 0);
    EXPECT_FALSE (dump.exists());

    editor->setTopLeftPosition (40, 40);
    editor->addToDesktop (juce::ComponentPeer::windowIsTemporary);
    editor->setVisible (true);

    EXPECT_TRUE (pump ([] { return runningHelpers() > 0; }));
    EXPECT_EQ (runningHelpers(), 1);
    ASSERT_TRUE (dump.existsAsFile());

    const auto text = dump.loadFileAsString();
    const auto params = juce::JSON::parse (text.fromFirstOccurrenceOf ("= ", false, false).upToLastOccurrenceOf (";", false, false))["params"];
    ASSERT_EQ (params[1]["id"].toString(), "drive");
    EXPECT_NEAR ((double) params[1]["value"], 4.0, 1.0e-3);

    ::unsetenv ("VANTRO500_DUMP_WEB_BOOT");
    editor.reset();
    EXPECT_TRUE (pump ([] { return runningHelpers() == 0; }));
}
