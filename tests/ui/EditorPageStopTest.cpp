// A page that dies at every start: the editor starts it again a few times, then stops,
// says so on screen and leaves the message thread idle. The helper's test switch makes
// every page load end its page's process at once.

#include "EditorParts.h"
#include "EditorRig.h"
#include "XScreen.h"
#include "tests/webview/ProcessProbe.h"
#include "ui/PageStoppedNotice.h"
#include "ui/Vantro500Editor.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

using namespace uitest;

namespace
{
// The helper reads the switch from the environment it inherits when it starts.
struct CrashingPages
{
    CrashingPages()  { ::setenv ("VANTRO500_WEBVIEW_TEST_CRASH_PAGE", "1", 1); }
    ~CrashingPages() { ::unsetenv ("VANTRO500_WEBVIEW_TEST_CRASH_PAGE"); }
};

// The process that started pid, or 0.
pid_t parentOf (pid_t pid)
{
    // "pid (comm) state ppid ...": the name may hold spaces, so the fields after its ")".
    const auto stat = juce::File ("/proc/" + juce::String (pid) + "/stat").loadFileAsString();
    return (pid_t) stat.fromLastOccurrenceOf (")", false, false).trim().fromFirstOccurrenceOf (" ", false, false).getIntValue();
}

// The helpers this process started: its own children by that name (the helper's own
// children carry its name too, for the moment between their start and their program's).
std::set<pid_t> runningHelpers()
{
    std::set<pid_t> found;
    for (auto pid : webtest::descendantsOf (::getpid()))
        if (webtest::commandName (pid) == "vantro500-webvi" && parentOf (pid) == ::getpid())
            found.insert (pid);
    return found;
}

osk::ui::Vantro500WebPanel* panelOf (juce::AudioProcessorEditor& editor)
{
    return childOfType<osk::ui::Vantro500WebPanel> (editor);
}

osk::ui::PageStoppedNotice* noticeOf (juce::AudioProcessorEditor& editor)
{
    auto* panel = panelOf (editor);
    return panel != nullptr ? childOfType<osk::ui::PageStoppedNotice> (*panel) : nullptr;
}

// A screen rectangle's pixels, read back from the X server, as ARGB.
std::vector<juce::uint32> screenPixels (juce::Rectangle<int> area)
{
    const auto ppm = captureScreenPpm ({ area.getX(), area.getY(), area.getWidth(), area.getHeight() });
    const auto header = "P6\n" + std::to_string (area.getWidth()) + " " + std::to_string (area.getHeight()) + "\n255\n";
    std::vector<juce::uint32> pixels;

    for (size_t i = header.size(); i + 2 < ppm.size(); i += 3)
        pixels.push_back (0xff000000u | ((juce::uint32) (unsigned char) ppm[i] << 16)
                                      | ((juce::uint32) (unsigned char) ppm[i + 1] << 8)
                                      | (juce::uint32) (unsigned char) ppm[i + 2]);
    return pixels;
}
} // namespace

TEST (EditorPageStop, APageThatKeepsDyingIsStartedAtMostThreeTimesMoreThenTheEditorSaysSo)
{
    std::set<pid_t> helpers, everything;
    EditorRig rig;

    // An earlier test's helper may still be on its way out (ended helpers are reaped in
    // the background); only those started from here on are this editor's.
    const auto earlier = runningHelpers();

    {
        CrashingPages crashing;
        rig.open();

        // Every helper is seen: each lives while its page starts, for far longer than a look.
        ASSERT_TRUE (EditorRig::waitUntil ([&]
        {
            for (auto pid : runningHelpers())
                if (earlier.count (pid) == 0)
                    helpers.insert (pid);
            for (auto pid : webtest::descendantsOf (::getpid()))
                everything.insert (pid);
            return noticeOf (*rig.editor) != nullptr;
        }, 120000)) << helpers.size() << " helpers started, no notice";
    }

    EXPECT_EQ (helpers.size(), 4u) << "the first start and three restarts";
    EXPECT_EQ (rig.browser(), nullptr);

    auto* notice = noticeOf (*rig.editor);
    EXPECT_EQ (notice->getMessage(), "The control page stopped. Close and reopen the editor to start it again.");
    EXPECT_EQ (notice->getDetail(), "Last error: the page's process was ended.");
    EXPECT_EQ (notice->getBounds(), panelOf (*rig.editor)->getLocalBounds());

    // On screen: the fill colour around one centred line of light text (and the line of
    // the reason under it); the corner resizer, at the bottom right, is left out.
    const auto editorArea = rig.editor->getScreenBounds().withTrimmedBottom (24);
    const auto fill = Vantro500Editor::backgroundArgb;
    ASSERT_TRUE (EditorRig::waitUntil ([&] { return screenPixels (editorArea.withHeight (40)).front() == fill; }));

    const auto pixels = screenPixels (editorArea);
    ASSERT_EQ (pixels.size(), (size_t) (editorArea.getWidth() * editorArea.getHeight()));
    int fillPixels = 0, lightInTheMiddle = 0, lightElsewhere = 0;

    for (int y = 0; y < editorArea.getHeight(); ++y)
    {
        for (int x = 0; x < editorArea.getWidth(); ++x)
        {
            const auto argb = pixels[(size_t) (y * editorArea.getWidth() + x)];
            fillPixels += argb == fill ? 1 : 0;

            if (juce::Colour (argb).getBrightness() > 0.5f)
                ++(std::abs (y + editorArea.getY() - rig.editor->getScreenBounds().getCentreY()) < 30 ? lightInTheMiddle : lightElsewhere);
        }
    }

    EXPECT_GT (lightInTheMiddle, 300) << "no text";
    EXPECT_EQ (lightElsewhere, 0);
    EXPECT_GT (fillPixels, (int) pixels.size() * 9 / 10);

    // Afterwards the editor rests: no tick, no helper, nothing started, for some seconds.
    EXPECT_FALSE (panelOf (*rig.editor)->isTicking());
    EditorRig::waitUntil ([&]
    {
        for (auto pid : webtest::descendantsOf (::getpid()))
            everything.insert (pid);
        return ! runningHelpers().empty();
    }, 3000);
    EXPECT_TRUE (runningHelpers().empty());
    EXPECT_EQ (helpers.size(), 4u);
    EXPECT_EQ (rig.browser(), nullptr);

    // Closed: none of the processes started for it is left.
    rig.close();
    EXPECT_TRUE (EditorRig::waitUntil ([&]
    {
        return std::none_of (everything.begin(), everything.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    }));

    // A new editor starts from zero: with pages that live, its page comes up.
    rig.open();
    EXPECT_TRUE (rig.waitForPageStarted());
    EXPECT_EQ (noticeOf (*rig.editor), nullptr);
    EXPECT_TRUE (panelOf (*rig.editor)->isTicking());
}
