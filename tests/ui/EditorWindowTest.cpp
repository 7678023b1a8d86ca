// The editor in a window with the real web view: its size, the page it loads, resizing,
// and what happens when the page's process dies. One editor serves the whole group.

#include "EditorRig.h"
#include "FrameworkXQueue.h"
#include "HostWindow.h"
#include "Screenshot.h"
#include "XScreen.h"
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

// The editor in the plug-in wrapper's opaque holder, inside a host's window, as a host gets
// it: its window has the screen's depth. (A window of more depth than its parent's is kept
// off screen by the X server, which draws an uncovered part of it again without asking its
// owner.) Declared so that the editor goes first, then its holder, then the host's window.
struct EditorInAHostWindow : public ::testing::Test
{
    void SetUp() override
    {
        rig.editor.reset (rig.processor.createEditor());
        holder.setOpaque (true);
        holder.setSize (rig.editor->getWidth(), rig.editor->getHeight());
        holder.addAndMakeVisible (*rig.editor);
        host.embed (holder);
        ASSERT_TRUE (rig.waitForPageStarted()) << "the page did not start";

        // The editor sits at the host window's top left.
        const auto window = screenAreaOf (host.getWindow());
        square = rig.editor->resizableCorner->getBounds();
        corner = { window.x + square.getX(), window.y + square.getY(), square.getWidth(), square.getHeight() };

        // The resizer's stripes on the editor's fill, at rest.
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return countDistinctColours (corner) > 4; }, 30000));
        ASSERT_TRUE (waitForStillScreen (corner, pump, 60000));
    }

    static void pump (int ms) { EditorRig::waitUntil ([] { return false; }, ms); }

    HostWindow host { 720, 40 };
    juce::Component holder;
    EditorRig rig;
    juce::Rectangle<int> square;   // the resizer, in the editor
    ScreenArea corner;             // the resizer, on the screen
};

// How many pixels of two pictures of one screen area differ.
int differingPixels (const std::string& a, const std::string& b, ScreenArea area)
{
    const auto bytes = (size_t) (area.width * area.height * 3);

    if (a.size() < bytes || b.size() < bytes)
        return area.width * area.height;

    int count = 0;
    for (size_t i = 0; i < bytes; i += 3)
        if (a.compare (a.size() - bytes + i, 3, b, b.size() - bytes + i, 3) != 0)
            ++count;

    return count;
}

// Whether a screen area shows a colour anywhere.
bool showsColour (ScreenArea area, unsigned long rgb)
{
    const auto picture = captureScreenPpm (area);
    const char pixel[] = { (char) (rgb >> 16), (char) (rgb >> 8), (char) rgb };
    const auto bytes = (size_t) (area.width * area.height * 3);

    if (picture.size() < bytes)
        return false;

    for (auto i = picture.size() - bytes; i < picture.size(); i += 3)
        if (picture.compare (i, 3, pixel, 3) == 0)
            return true;

    return false;
}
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

TEST_F (EditorInAHostWindow, TheCornerResizerIsDrawnAgainWhenUncoveredWhileTheFrameworkReadsItsConnectionElsewhere)
{
    // The framework reads its X connection outside its event callback too: right after
    // each paint, when it asks whether its window is minimised, when it frees its paint
    // image. An Expose that arrives just then is read into Xlib's queue, and the callback,
    // woken only by new data on the wire, leaves it there. Inside a host's window nothing
    // but the editor draws the uncovered corner again, so it stayed as the closing menu or
    // window left it until the pointer came by and new data woke the callback.
    const auto before = captureScreenPpm (corner);

    // Painted over behind the framework's back, so that only a repaint by the editor brings
    // the stripes back, whatever the X server leaves in the square when it uncovers it.
    const auto editorWindow = (Window) rig.editor->getWindowHandle();
    fillInWindow (editorWindow, { square.getX(), square.getY(), square.getWidth(), square.getHeight() }, 0x00ff00);
    ASSERT_EQ (countDistinctColours (corner), 1) << "the square was not painted over";

    // A window laid over the corner and taken away: the X server sends the editor's window
    // an Expose for the square, and the framework reads it ahead as its timers do.
    removeCover (mapCover ({ corner.x - 21, corner.y - 21, 60, 60 }, 0xff00ff));
    ASSERT_TRUE (waitForFrameworkInput (5000)) << "no Expose for the uncovered corner";
    readFrameworkConnectionAhead();
    ASSERT_GT (frameworkEventsQueued(), 0) << "the Expose was not read into Xlib's queue";

    EXPECT_TRUE (EditorRig::waitUntil ([&] { return frameworkEventsQueued() == 0; }, 5000))
        << frameworkEventsQueued() << " events left in Xlib's queue";
    EXPECT_TRUE (EditorRig::waitUntil ([&] { return captureScreenPpm (corner) == before; }, 5000))
        << "the corner was not drawn again (" << countDistinctColours (corner) << " colours)";
    EXPECT_TRUE (saveScreenshot ({ corner.x - 40, corner.y - 40, 80, 80 },
                                 juce::File (VANTRO500_TEST_ARTEFACTS_DIR).getChildFile ("corner-uncovered-in-host-window.png")));

}

TEST_F (EditorInAHostWindow, TheCornerResizerComesBackAsItWasWhenAWindowIsDraggedOffItInSteps)
{
    // A window dragged by its title bar leaves the corner a strip at a time, and the editor
    // draws each strip on its own. The framework's anti-aliasing, clipped to a strip whose
    // edge cuts a stripe, came out one level off in the strip's last pixels, which stayed
    // so until the pointer came by: the square no longer matched what it was before.
    const auto before = captureScreenPpm (corner);
    constexpr unsigned long coverColour = 0xff00ff;

    struct Drag { bool across; int start; const char* what; };
    const Drag drags[] = {
        { true,  -3, "rightwards, in strips of 7, 10 and 1 px" },
        { true,  -7, "rightwards, in strips of 3, 10 and 5 px" },
        { false, -5, "downwards, in strips of 5, 10 and 3 px" },
    };

    for (const auto& drag : drags)
    {
        SCOPED_TRACE (drag.what);

        // A large window over the square whose left (or top) edge is start px before it.
        const auto edgeAt = [&] (int offset) { return (drag.across ? corner.x : corner.y) + offset; };
        const auto place = [&] (int edge) { return drag.across ? juce::Point<int> (edge, corner.y - 200)
                                                               : juce::Point<int> (corner.x - 200, edge); };
        const auto first = place (edgeAt (drag.start));
        const auto cover = mapCover ({ first.x, first.y, 400, 400 }, coverColour);
        ASSERT_TRUE (EditorRig::waitUntil ([&] { return countDistinctColours (corner) == 1 && showsColour (corner, coverColour); }, 5000));

        // Moved 10 px at a time, each step once the strip it uncovered has been drawn.
        for (int edge = edgeAt (drag.start); edge < edgeAt (corner.width);)
        {
            const auto strip = drag.across ? ScreenArea { corner.x, corner.y, juce::jmin (edge + 10, edgeAt (corner.width)) - corner.x, corner.height }
                                           : ScreenArea { corner.x, corner.y, corner.width, juce::jmin (edge + 10, edgeAt (corner.height)) - corner.y };
            edge += 10;
            const auto to = place (edge);
            moveWindow (cover, to.x, to.y);
            ASSERT_TRUE (EditorRig::waitUntil ([&] { return ! showsColour (strip, coverColour); }, 5000))
                << "the strip up to " << edge << " was not drawn";
        }

        EXPECT_TRUE (EditorRig::waitUntil ([&] { return captureScreenPpm (corner) == before; }, 3000))
            << differingPixels (before, captureScreenPpm (corner), corner) << " of the square's pixels differ";
        EXPECT_TRUE (saveScreenshot ({ corner.x - 40, corner.y - 40, 80, 80 },
                                     juce::File (VANTRO500_TEST_ARTEFACTS_DIR).getChildFile (juce::String ("corner-after-drag-") + (drag.across ? "across" : "down")
                                                                                            + juce::String (-drag.start) + ".png")));
        removeCover (cover);
        pump (100);
    }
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
