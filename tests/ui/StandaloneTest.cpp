// The standalone application with its editor: started as a user starts it, on a virtual
// X screen with a fresh home folder, seen from outside through the screen and X input,
// and closed through its window's close request.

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
    const auto ppm = captureScreenPpm (area);
    const auto header = juce::String ("P6\n") + juce::String (area.width) + " " + juce::String (area.height) + "\n255\n";
    ASSERT_EQ (ppm.size(), (size_t) (header.length() + area.width * area.height * 3));

    juce::Image image (juce::Image::RGB, area.width, area.height, false);
    const auto* pixels = reinterpret_cast<const juce::uint8*> (ppm.data() + header.length());

    for (int y = 0; y < area.height; ++y)
        for (int x = 0; x < area.width; ++x, pixels += 3)
            image.setPixelAt (x, y, juce::Colour (pixels[0], pixels[1], pixels[2]));

    const juce::File folder (VANTRO500_TEST_ARTEFACTS_DIR);
    folder.createDirectory();
    const auto file = folder.getChildFile (name);
    file.deleteFile();

    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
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
    const auto spots = juce::JSON::parse (juce::File (VANTRO500_CONTROL_SPOTS_FILE).loadFileAsString());
    const auto onScreen = [&] (const juce::var& p)
    {
        return std::pair { area.x + juce::roundToInt ((double) p["x"]), area.y + juce::roundToInt ((double) p["y"]) };
    };

    if (spots["introSkip"].isObject())
    {
        const auto [x, y] = onScreen (spots["introSkip"]);
        movePointerTo (x, y);
        pressButton (1);
        releaseButton (1);
    }

    // The camera has come to rest when the knob's surroundings stop changing.
    const auto [driveX, driveY] = onScreen (spots["drive"]);
    const ScreenArea aroundDrive { driveX - 60, driveY - 60, 120, 120 };
    movePointerTo (area.x + 5, area.y + area.height - 5);
    ASSERT_TRUE (waitForStillScreen (aroundDrive, [] (int ms) { webtest::runUntil ([] { return false; }, ms); }));

    const auto beforeTheDrag = captureScreenPpm (aroundDrive);
    movePointerTo (driveX, driveY);
    pressButton (1);
    for (int step = 1; step <= 3; ++step)
        movePointerTo (driveX, driveY - 15 * step - 2);   // the X server keeps the events in order
    releaseButton (1);

    // The knob turns and its printed value changes, then they come to rest.
    ASSERT_TRUE (waitUntil ([&] { return captureScreenPpm (aroundDrive) != beforeTheDrag; }));
    ASSERT_TRUE (waitForStillScreen (aroundDrive, [] (int ms) { webtest::runUntil ([] { return false; }, ms); }));

    // A clean close, as from the title bar: the app ends and its browser processes with it.
    const auto browsers = webtest::descendantsOf (app.pid);
    requestClose (window());
    EXPECT_TRUE (waitUntil ([&] { return app.hasExited(); }));
    EXPECT_TRUE (waitUntil ([&]
    {
        return std::none_of (browsers.begin(), browsers.end(), [] (pid_t p) { return webtest::processIsAlive (p); });
    }));

    // The app kept the processor's state, with the dragged value, in its settings.
    const auto settings = juce::parseXML (app.home.getChildFile (".config/OSK VANTRO 500.settings"));
    ASSERT_NE (settings, nullptr);
    auto* stateValue = settings->getChildByAttribute ("name", "filterState");
    ASSERT_NE (stateValue, nullptr);
    juce::MemoryBlock state;
    ASSERT_TRUE (state.fromBase64Encoding (stateValue->getStringAttribute ("val")));
    const auto processorState = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (processorState, nullptr);
    auto* drive = processorState->getChildByAttribute ("id", "drive");
    ASSERT_NE (drive, nullptr);
    EXPECT_NEAR (drive->getDoubleAttribute ("value"), 3.0, 1.0e-4);
}
