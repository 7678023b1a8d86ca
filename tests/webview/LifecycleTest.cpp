// No browser process may outlive its component or its host, and a missing helper must
// leave a harmless, empty component.

#include "ProcessProbe.h"
#include "WebViewTestSupport.h"

#include <algorithm>
#include <csignal>
#include <sstream>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace webtest;

namespace
{
    bool allGone (const std::vector<pid_t>& pids)
    {
        for (auto pid : pids)
            if (processIsAlive (pid))
                return false;

        return true;
    }

    // Starts a program with its stdout on a pipe; returns its pid and the pipe's read end.
    std::pair<pid_t, int> spawnWithOutput (const std::string& program, const std::vector<std::string>& args)
    {
        int out[2];

        if (::pipe2 (out, O_CLOEXEC) != 0)
            return { 0, -1 };

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);

        std::vector<char*> argv { const_cast<char*> (program.c_str()) };

        for (auto& a : args)
            argv.push_back (const_cast<char*> (a.c_str()));

        argv.push_back (nullptr);

        pid_t pid = 0;
        const int error = ::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy (&actions);
        ::close (out[1]);

        if (error != 0)
        {
            ::close (out[0]);
            return { 0, -1 };
        }

        return { pid, out[0] };
    }

    // Reads one line, waiting at most timeoutMs for it.
    std::string readLine (int fd, int timeoutMs)
    {
        std::string line;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (juce::Time::getMillisecondCounter() < end)
        {
            pollfd p { fd, POLLIN, 0 };

            if (::poll (&p, 1, 100) <= 0)
                continue;

            char c;

            if (::read (fd, &c, 1) != 1)
                break;

            if (c == '\n')
                return line;

            line += c;
        }

        return line;
    }

    int exitCodeOf (pid_t pid)
    {
        int status = 0;

        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR)
        {}

        return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
    }

    // A folder holding a copy of the probe program, and (optionally) something posing as
    // the helper next to it.
    struct ProbeFolder
    {
        juce::TemporaryFile folder;
        juce::File probe;

        ProbeFolder()
        {
            folder.getFile().createDirectory();
            probe = folder.getFile().getChildFile ("webview_probe");
            juce::File (siblingProgram ("webview_probe")).copyFileTo (probe);
            probe.setExecutePermission (true);
        }

        ~ProbeFolder()   { folder.getFile().deleteRecursively(); }

        void addFakeHelper (const juce::String& script)
        {
            auto helper = folder.getFile().getChildFile ("vantro500-webview");
            helper.replaceWithText (script);
            helper.setExecutePermission (true);
        }

        int run()
        {
            auto [pid, out] = spawnWithOutput (probe.getFullPathName().toStdString(), { "missing" });

            if (pid == 0)
                return -1;

            ::close (out);
            return exitCodeOf (pid);
        }
    };
}

TEST (Lifecycle, CreatingAndDestroyingTwentyTimesLeavesNoProcessOrDescriptor)
{
    std::vector<pid_t> helpers, webkitProcesses;

    auto cycle = [&]
    {
        TestSite site;
        auto browser = std::make_unique<TestBrowser> (WebBrowserComponent::Options()
                                                          .withNativeIntegrationEnabled()
                                                          .withResourceProvider (site.provider()));
        showOnDesktop (*browser);
        ASSERT_TRUE (loadPage (*browser, "bridge.html"));

        const auto helper = (pid_t) browser->getBrowserProcessId();
        ASSERT_GT (helper, 0);
        EXPECT_EQ (commandName (helper), "vantro500-webvi");   // (names are cut to 15 characters)

        const auto descendants = descendantsOf (helper);
        EXPECT_TRUE (std::any_of (descendants.begin(), descendants.end(),
                                  [] (pid_t p) { return commandName (p).rfind ("WebKit", 0) == 0; }));

        helpers.push_back (helper);
        webkitProcesses.insert (webkitProcesses.end(), descendants.begin(), descendants.end());

        // The destructor does not wait for the helper: it is reaped (no zombie left) soon
        // after, by the reaper's thread.
        browser.reset();
        EXPECT_TRUE (runUntil ([&] { return ! processExists (helper); }, 20000)) << "the helper is not reaped";
    };

    cycle();   // the first window also opens the display connection and such for good
    const auto descriptorsBefore = openDescriptors();

    for (int i = 0; i < 20; ++i)
        cycle();

    // The reaper closes a helper's pidfd right after reaping it.
    EXPECT_TRUE (runUntil ([&] { return openDescriptors() == descriptorsBefore; }, 10000))
        << openDescriptors().size() << " descriptors open, " << descriptorsBefore.size() << " before";

    // WebKit's own processes notice that their helper has gone and end by themselves.
    EXPECT_TRUE (runUntil ([&] { return allGone (webkitProcesses); }, 60000));
    EXPECT_TRUE (allGone (helpers));
    EXPECT_GE (webkitProcesses.size(), helpers.size());
}

// Hosts make editors they never show: such a component starts no process, and what it
// was asked meanwhile is either answered as "not running" or done when it is first shown.
TEST (Lifecycle, NothingStartsUntilTheComponentIsFirstShown)
{
    TestSite site;
    TestBrowser browser (WebBrowserComponent::Options()
                             .withNativeIntegrationEnabled()
                             .withResourceProvider (site.provider()));
    browser.setBounds (20, 20, 480, 320);
    browser.setVisible (true);
    browser.goToURL (WebBrowserComponent::getResourceProviderRoot() + "bridge.html");

    const auto early = evaluate (browser, "1 + 1");
    ASSERT_TRUE (early.has_value());
    EXPECT_NE (early->getError(), nullptr);

    runUntil ([] { return false; }, 300);
    EXPECT_EQ (browser.getBrowserProcessId(), 0);
    EXPECT_TRUE (site.requests().isEmpty());

    showOnDesktop (browser);
    const auto helper = (pid_t) browser.getBrowserProcessId();
    EXPECT_GT (helper, 0);
    ASSERT_TRUE (runUntil ([&] { return browser.loaded.size() == 1; }));
    EXPECT_TRUE (browser.loaded[0].endsWith ("/bridge.html")) << browser.loaded[0];
    EXPECT_EQ (evaluateValue (browser, "1 + 1"), juce::var (2));

    // Hidden, its page is hidden too (and says so); shown again, it keeps the same helper.
    browser.setVisible (false);
    EXPECT_TRUE (runUntil ([&] { return ! browser.visibility.isEmpty() && ! browser.visibility.getLast(); }));
    EXPECT_TRUE (runUntil ([&] { return evaluateValue (browser, "document.visibilityState").toString() == "hidden"; }));

    browser.setVisible (true);
    EXPECT_TRUE (runUntil ([&] { return browser.visibility.getLast(); }));
    EXPECT_TRUE (runUntil ([&] { return evaluateValue (browser, "document.visibilityState").toString() == "visible"; }));
    EXPECT_EQ ((pid_t) browser.getBrowserProcessId(), helper);
}

TEST (Lifecycle, KillingTheHostLeavesNoBrowserProcessBehind)
{
    auto [probe, out] = spawnWithOutput (siblingProgram ("webview_probe"), { "parent" });
    ASSERT_GT (probe, 0);

    std::istringstream line (readLine (out, 60000));
    ::close (out);

    std::vector<pid_t> browserProcesses;

    for (pid_t pid; line >> pid;)
        browserProcesses.push_back (pid);

    ASSERT_GE (browserProcesses.size(), 2u) << "the probe did not report its helper and WebKit processes";
    ASSERT_TRUE (processIsAlive (browserProcesses.front()));

    ::kill (probe, SIGKILL);
    EXPECT_EQ (exitCodeOf (probe), 128 + SIGKILL);

    EXPECT_TRUE (runUntil ([&] { return allGone (browserProcesses); }, 60000));
}

TEST (Lifecycle, AMissingOrBrokenHelperLeavesAPlainComponent)
{
    {
        ProbeFolder folder;
        EXPECT_EQ (folder.run(), 0) << "no helper program next to the module";
    }

    {
        ProbeFolder folder;
        folder.addFakeHelper ("#!/bin/sh\nexit 3\n");
        EXPECT_EQ (folder.run(), 0) << "a helper that dies at start (e.g. WebKit missing)";
    }

    {
        ProbeFolder folder;
        folder.addFakeHelper ("not a program");
        EXPECT_EQ (folder.run(), 0) << "a helper that cannot be executed";
    }
}
