// The editor in a window with the real web view: its size, the page it loads, resizing,
// and what happens when the page's process dies. One editor serves the whole group.

#include "EditorRig.h"
#include "XTestInput.h"
#include "tests/webview/ProcessProbe.h"
#include "ui/Vantro500WebPanel.h"

#include <algorithm>
#include <csignal>

#include <unistd.h>

using namespace uitest;

namespace
{
class EditorWindow : public ::testing::Test
{
protected:
    static inline std::unique_ptr<EditorRig> rig;

    static void SetUpTestSuite()
    {
        rig = std::make_unique<EditorRig>();
        rig->open();
    }

    static void TearDownTestSuite() { rig.reset(); }

    void SetUp() override { ASSERT_TRUE (rig->waitForPageStarted()) << "the page did not start"; }

    static juce::String viewSize()
    {
        return rig->page ("window.innerWidth + 'x' + window.innerHeight").toString();
    }

    static std::vector<pid_t> pageProcesses()
    {
        std::vector<pid_t> found;
        for (auto pid : webtest::descendantsOf (::getpid()))
            if (webtest::commandName (pid).rfind ("WebKitWebProces", 0) == 0)
                found.push_back (pid);
        return found;
    }
};
} // namespace

TEST_F (EditorWindow, OpensAt640By880WithThePageFromTheProvider)
{
    EXPECT_EQ (rig->editor->getWidth(), 640);
    EXPECT_EQ (rig->editor->getHeight(), 880);
    ASSERT_NE (rig->browser(), nullptr);
    EXPECT_EQ (rig->browser()->getScreenBounds(), rig->editor->getScreenBounds());
    EXPECT_GT (rig->browser()->getBrowserProcessId(), 0);

    EXPECT_EQ (viewSize(), "640x880");
    EXPECT_EQ (rig->page ("location.href").toString(), osk::ui::Vantro500WebPanel::getPageAddress());

    // Every script and font came through the provider: none failed to load.
    const auto failed = rig->page ("JSON.stringify(performance.getEntriesByType('resource')"
                                   ".filter(e => !e.name.startsWith('juce://juce.backend/')).map(e => e.name))");
    EXPECT_EQ (failed.toString(), "[]");
    EXPECT_TRUE ((bool) rig->page ("document.fonts.check('12px \"IBM Plex Mono\"')"));
}

TEST_F (EditorWindow, ResizingTheEditorResizesTheViewWithinTheLimits)
{
    struct Case { int w, h; const char* view; };
    const Case cases[] = { { 1000, 760, "1000x760" }, { 300, 300, "520x680" }, { 2600, 900, "2400x900" }, { 640, 880, "640x880" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        rig->editor->setBoundsConstrained (rig->editor->getBounds().withSize (c.w, c.h));
        EXPECT_EQ (rig->browser()->getScreenBounds(), rig->editor->getScreenBounds());
        EXPECT_TRUE (EditorRig::waitUntil ([&] { return viewSize() == c.view; })) << viewSize();
    }
}

TEST_F (EditorWindow, TheCornerResizerTakesThePointerAboveThePageAndNoMore)
{
    auto& editor = *rig->editor;
    ASSERT_NE (editor.resizableCorner, nullptr);
    EXPECT_EQ (editor.resizableCorner->getBounds(), juce::Rectangle<int> (622, 862, 18, 18));

    // The page records where it is pressed.
    rig->page ("window.presses = []; addEventListener('pointerdown', e => presses.push(e.clientX + ',' + e.clientY), true)");
    const auto pressAt = [&] (int x, int y)
    {
        const auto at = editor.localPointToGlobal (juce::Point<int> (x, y));
        movePointerTo (at.x, at.y);
        pressButton (1);
        releaseButton (1);
    };

    // The square's top left pixel is the resizer's; one pixel left of it and one above it
    // are the page's (a press without a move resizes nothing).
    pressAt (622, 862);
    pressAt (621, 870);
    pressAt (630, 861);
    ASSERT_TRUE (EditorRig::waitUntil ([&] { return rig->page ("presses.length").toString() == "2"; }))
        << rig->page ("presses.join(' ')").toString();
    EXPECT_EQ (rig->page ("presses.join(' ')").toString(), "621,870 630,861");
    EXPECT_EQ (editor.getWidth(), 640);

    // A drag on the square resizes the editor, and the page takes the new size.
    struct Case { int dx, dy; const char* view; };
    const Case cases[] = { { 100, 60, "740x940" }, { -1000, -1000, "520x680" }, { 120, 200, "640x880" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.view);
        const auto corner = editor.localPointToGlobal (juce::Point<int> (editor.getWidth() - 7, editor.getHeight() - 7));
        dragPointer (corner.x, corner.y, corner.x + c.dx, corner.y + c.dy);

        EXPECT_TRUE (EditorRig::waitUntil ([&] { return viewSize() == c.view; })) << viewSize();
        EXPECT_EQ (juce::String (editor.getWidth()) + "x" + juce::String (editor.getHeight()), c.view);
        EXPECT_EQ (rig->browser()->getScreenBounds(), editor.getScreenBounds());
        EXPECT_EQ (editor.resizableCorner->getBounds(), editor.getLocalBounds().removeFromRight (18).removeFromBottom (18));
    }

    rig->page ("presses = []");
}

TEST_F (EditorWindow, APageWhoseProcessDiesIsLoadedAgain)
{
    rig->page ("window.beforeTheCrash = true");
    auto* firstView = rig->browser();
    const auto victims = pageProcesses();
    ASSERT_FALSE (victims.empty());

    // The host moves a parameter while the page is gone: the new page boots with it.
    for (auto pid : victims)
        ::kill (pid, SIGKILL);

    rig->processor.apvts.getParameter ("mix")->setValueNotifyingHost (0.25f);

    ASSERT_TRUE (EditorRig::waitUntil ([&]
    {
        return rig->browser() != firstView
            && (bool) rig->tryPage ("!!window.VANTRO500_PAGE && document.getElementById('loading').hidden");
    })) << "the page did not come back";

    EXPECT_FALSE ((bool) rig->page ("window.beforeTheCrash === true"));
    EXPECT_EQ (rig->browser()->getScreenBounds(), rig->editor->getScreenBounds());
    EXPECT_EQ (viewSize(), "640x880");

    // The dead page's processes are gone, not left behind.
    EXPECT_TRUE (EditorRig::waitUntil ([&]
    {
        return std::none_of (victims.begin(), victims.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    }));
}
