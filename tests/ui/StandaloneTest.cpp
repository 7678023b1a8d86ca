// The standalone application with its editor: started as a user starts it, on a virtual
// X screen with a fresh home folder, seen from outside through the screen and X input,
// and closed through its window's close request.

#include "CornerDragSteps.h"
#include "Screenshot.h"
#include "XScreen.h"
#include "tests/webview/ProcessProbe.h"
#include "tests/webview/WebViewTestSupport.h"

#include "XTestInput.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace uitest;

namespace
{
constexpr int moduleColours = 1500;   // see the VST3 editor's tests

// A strip of the page's plain background shows a colour or two; the lit scene hundreds.
constexpr int freshAreaColours = 60;

bool waitUntil (const std::function<bool()>& done) { return webtest::runUntil (done, 60000); }

// The application, started with a home folder of its own; killed if a test leaves it.
class RunningApp
{
public:
    RunningApp()
    {
        home = juce::File::createTempFile ("home");
        home.createDirectory();

        std::vector<std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            if (entry.rfind ("HOME=", 0) != 0 && entry.rfind ("XDG_CONFIG_HOME=", 0) != 0)
                environment.push_back (entry);
        }
        environment.push_back ("HOME=" + home.getFullPathName().toStdString());

        std::vector<char*> envp;
        for (auto& e : environment)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        std::string program = VANTRO500_STANDALONE_APP;
        char* argv[] = { program.data(), nullptr };

        if (::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = 0;

        posix_spawn_file_actions_destroy (&actions);
    }

    ~RunningApp()
    {
        if (pid > 0 && ! hasExited())
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        home.deleteRecursively();
    }

    bool hasExited()
    {
        if (exited)
            return true;

        int status = 0;
        exited = ::waitpid (pid, &status, WNOHANG) == pid;
        return exited;
    }

    pid_t pid = 0;
    juce::File home;

private:
    bool exited = false;
};

bool isHelper (pid_t p) { return webtest::commandName (p) == "vantro500-webvi"; }

void keepScreenshot (ScreenArea area, const juce::String& name)
{
    ASSERT_TRUE (saveScreenshot (area, juce::File (VANTRO500_TEST_ARTEFACTS_DIR).getChildFile (name)));
}

// Where the in-process tests found a control of a 640 by 880 view, on the screen.
std::pair<int, int> spotOnScreen (ScreenArea view, const juce::var& point)
{
    return { view.x + juce::roundToInt ((double) point["x"]), view.y + juce::roundToInt ((double) point["y"]) };
}

juce::var controlSpots()
{
    return juce::JSON::parse (juce::File (VANTRO500_CONTROL_SPOTS_FILE).loadFileAsString());
}

void pumpFor (int ms) { webtest::runUntil ([] { return false; }, ms); }

// The page's tour ends at a click on its skip button; the camera has come to rest when
// the knob's surroundings stop changing.
void skipIntroAndSettle (ScreenArea view)
{
    const auto spots = controlSpots();

    if (spots["introSkip"].isObject())
    {
        const auto [x, y] = spotOnScreen (view, spots["introSkip"]);
        movePointerTo (x, y);
        pressButton (1);
        releaseButton (1);
    }

    const auto [driveX, driveY] = spotOnScreen (view, spots["drive"]);
    movePointerTo (view.x + 5, view.y + view.height - 5);
    ASSERT_TRUE (waitForStillScreen ({ driveX - 60, driveY - 60, 120, 120 }, pumpFor));
}

// A drag up on DRIVE (three decibels): the knob turns and its printed value changes, then
// they come to rest.
void dragDriveUp (ScreenArea view)
{
    const auto [driveX, driveY] = spotOnScreen (view, controlSpots()["drive"]);
    const ScreenArea aroundDrive { driveX - 60, driveY - 60, 120, 120 };

    const auto beforeTheDrag = captureScreenPpm (aroundDrive);
    movePointerTo (driveX, driveY);
    pressButton (1);
    for (int step = 1; step <= 3; ++step)
        movePointerTo (driveX, driveY - 15 * step - 2);   // the X server keeps the events in order
    releaseButton (1);

    ASSERT_TRUE (waitUntil ([&] { return captureScreenPpm (aroundDrive) != beforeTheDrag; }));
    ASSERT_TRUE (waitForStillScreen (aroundDrive, pumpFor));
}

// A clean close, as from the title bar: the app ends and its browser processes with it.
void closeAndExpectNothingLeft (RunningApp& app, Window window)
{
    const auto browsers = webtest::descendantsOf (app.pid);
    requestClose (window);
    EXPECT_TRUE (waitUntil ([&] { return app.hasExited(); }));
    EXPECT_TRUE (waitUntil ([&]
    {
        return std::none_of (browsers.begin(), browsers.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    }));
}

// The processor's state that the app kept in its settings, or nullptr.
std::unique_ptr<juce::XmlElement> savedProcessorState (const RunningApp& app)
{
    const auto settings = juce::parseXML (app.home.getChildFile (".config/OSK VANTRO 500.settings"));
    auto* stateValue = settings != nullptr ? settings->getChildByAttribute ("name", "filterState") : nullptr;
    juce::MemoryBlock state;

    if (stateValue == nullptr || ! state.fromBase64Encoding (stateValue->getStringAttribute ("val")))
        return {};

    return juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
}

// The DRIVE value, in decibels, of the state the app kept in its settings.
void expectSavedDrive (const RunningApp& app, double decibels)
{
    const auto processorState = savedProcessorState (app);
    ASSERT_NE (processorState, nullptr);
    auto* drive = processorState->getChildByAttribute ("id", "drive");
    ASSERT_NE (drive, nullptr);
    EXPECT_NEAR (drive->getDoubleAttribute ("value"), decibels, 1.0e-4);
}
} // namespace

TEST (Standalone, ShowsTheModuleAndClosesWithoutLeavingABrowser)
{
    createWindowManagerAtoms();
    RunningApp app;
    ASSERT_GT (app.pid, 0);

    // The framework may replace the window while it sets it up, so it is looked up anew.
    const auto window = [] { return findTopLevelWindow ("OSK VANTRO 500"); };
    ASSERT_TRUE (waitUntil ([&] { return window() != 0 || app.hasExited(); }));
    ASSERT_FALSE (app.hasExited());

    // The editor's web view sits in the window (below any notice bar of the window), at
    // the editor's opening size.
    ScreenArea area;
    EXPECT_TRUE (waitUntil ([&]
    {
        area = screenAreaOf (findEmbeddedView (window()));
        return area.width == 640 && area.height == 880;
    })) << area.width << "x" << area.height;

    const auto descendants = webtest::descendantsOf (app.pid);
    EXPECT_TRUE (std::any_of (descendants.begin(), descendants.end(), isHelper));

    int colours = 0;
    EXPECT_TRUE (waitUntil ([&] { return (colours = countDistinctColours (area)) > moduleColours; })) << colours << " colours";
    keepScreenshot (screenAreaOf (window()), "standalone.png");

    // Past the tour, a drag on DRIVE (three decibels up) reaches the app's processor.
    skipIntroAndSettle (area);
    dragDriveUp (area);

    closeAndExpectNothingLeft (app, window());

    // The app kept the processor's state, with the dragged value, in its settings.
    expectSavedDrive (app, 3.0);
}

TEST (Standalone, TheCornerResizerGrowsAndShrinksTheEditorAboveThePage)
{
    createWindowManagerAtoms();
    RunningApp app;
    ASSERT_GT (app.pid, 0);

    const auto window = [] { return findTopLevelWindow ("OSK VANTRO 500"); };
    ASSERT_TRUE (waitUntil ([&] { return window() != 0 || app.hasExited(); }));
    ASSERT_FALSE (app.hasExited());

    const auto view = [&] { return screenAreaOf (findEmbeddedView (window())); };
    ScreenArea area;
    ASSERT_TRUE (waitUntil ([&]
    {
        area = view();
        return area.width == 640 && area.height == 880;
    })) << area.width << "x" << area.height;

    // At the screen's top left, so that the corner can be dragged out to the largest size
    // (asked again while the framework may still be placing its window).
    ASSERT_TRUE (waitUntil ([&]
    {
        area = view();
        if (area.x < 40 && area.y < 120)
            return true;
        moveWindow (window(), 0, 0);
        pumpFor (100);
        return false;
    })) << area.x << "," << area.y;

    // The window's frame around the editor: title bar, notice bar and borders.
    const auto frame = screenAreaOf (window());
    const auto frameWidth = frame.width - area.width, frameHeight = frame.height - area.height;

    int colours = 0;
    ASSERT_TRUE (waitUntil ([&] { return (colours = countDistinctColours (area)) > moduleColours; })) << colours << " colours";
    skipIntroAndSettle (area);

    for (const auto& step : cornerDragSteps)
    {
        SCOPED_TRACE (step.what);

        // The resizer's square (18 pixels) is the editor window's own, and the pixels
        // beside it are the page's. Awaited: the app finishes a resize on its own time.
        const int x = area.x + area.width - 7, y = area.y + area.height - 7;
        const auto corner = [&] (int dx, int dy) { return windowAt (area.x + area.width + dx, area.y + area.height + dy); };
        EXPECT_TRUE (waitUntil ([&] { return corner (-18, -18) == window() && corner (-1, -1) == window(); }));
        EXPECT_NE (corner (-19, -1), window());
        EXPECT_NE (corner (-1, -19), window());
        dragPointer (x, y, x + step.dx, y + step.dy);

        const auto sized = waitUntil ([&]
        {
            area = view();
            return area.width == step.width && area.height == step.height;
        });
        EXPECT_TRUE (sized) << area.width << "x" << area.height;

        if (! sized)
            keepScreenshot (screenAreaOf (window()), "standalone-corner-not-" + juce::String (step.width) + ".png");

        EXPECT_TRUE (waitUntil ([&]
        {
            const auto now = screenAreaOf (window());
            return now.width == step.width + frameWidth && now.height == step.height + frameHeight;
        }));

        // The page at the largest size draws eight million pixels a frame in software;
        // the next drag waits until it has.
        if (step.width == 2400)
        {
            EXPECT_TRUE (waitForStillScreen ({ area.x + 1100, area.y + 1600, 200, 200 }, pumpFor));
        }

        if (step.width == 740)
        {
            // The page refits: the module is framed anew in the larger view and the scene
            // reaches the strips that were not there before, where a page that kept its
            // old size would leave its plain background.
            ASSERT_TRUE (waitForStillScreen (area, pumpFor));
            keepScreenshot (screenAreaOf (window()), "standalone-corner-resized.png");

            const ScreenArea rightStrip { area.x + 645, area.y + 40, 90, area.height - 80 };
            const ScreenArea bottomStrip { area.x + 40, area.y + 885, 560, 90 };
            EXPECT_GT (countDistinctColours (rightStrip), freshAreaColours) << "right";
            EXPECT_GT (countDistinctColours (bottomStrip), freshAreaColours) << "bottom";
        }
    }

    // The rest of the page takes the pointer as before: back at the opening size, with the
    // module framed as at the opening, a drag on DRIVE turns it.
    ASSERT_TRUE (waitUntil ([&] { return countDistinctColours (area) > moduleColours; }));
    movePointerTo (area.x + 5, area.y + area.height - 5);
    const auto [driveX, driveY] = spotOnScreen (area, controlSpots()["drive"]);
    ASSERT_TRUE (waitForStillScreen ({ driveX - 60, driveY - 60, 120, 120 }, pumpFor));
    dragDriveUp (area);

    closeAndExpectNothingLeft (app, window());

    expectSavedDrive (app, 3.0);
}
