// The process and pipe handling, against a stand-in helper (EchoHelper.cpp), so that it
// runs without a display.

#include "ProcessProbe.h"
#include "webview/HelperProcess.h"
#include "webview/HelperReaper.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace osk::web;
using namespace std::chrono_literals;

namespace
{
    std::string echoHelperPath()
    {
        return webtest::siblingProgram ("webview_echo_helper");
    }

    // Collects what the I/O thread hands over, and lets the test wait for it.
    struct Received
    {
        std::mutex lock;
        std::condition_variable changed;
        std::vector<wire::Frame> frames;
        int closedCount = 0;
        std::string howItEnded;

        HelperProcess::Callbacks callbacks()
        {
            HelperProcess::Callbacks c;
            c.onFrame = [this] (wire::Frame&& f)
            {
                std::lock_guard<std::mutex> l (lock);
                frames.push_back (std::move (f));
                changed.notify_all();
            };
            c.onClosed = [this] (const std::string& how)
            {
                std::lock_guard<std::mutex> l (lock);
                ++closedCount;
                howItEnded = how;
                changed.notify_all();
            };
            return c;
        }

        template <typename Predicate>
        bool waitFor (Predicate p, std::chrono::seconds timeout = 20s)
        {
            std::unique_lock<std::mutex> l (lock);
            return changed.wait_for (l, timeout, [&] { return p(); });
        }

        bool waitForFrames (std::size_t n)   { return waitFor ([&] { return frames.size() >= n; }); }
        bool waitForClose()                  { return waitFor ([&] { return closedCount > 0; }); }
    };

    // Waits for a condition that nothing announces (a process reaped by another thread).
    template <typename Predicate>
    bool eventually (Predicate done, std::chrono::milliseconds timeout = 20s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (! done())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (2ms);
        }

        return true;
    }

    bool reaped (pid_t pid)     { return ! webtest::processExists (pid); }

    // Helpers of earlier tests may still be in their grace period, their pidfds open.
    bool reaperIdle()           { return HelperReaper::getInstance().getNumPending() == 0; }

    std::vector<std::byte> bytes (std::size_t size, unsigned seed)
    {
        std::vector<std::byte> v (size);
        std::mt19937 rng (seed);

        for (auto& b : v)
            b = (std::byte) (rng() & 0xff);

        return v;
    }
}

TEST (HelperProcess, FramesOfAnySizeMakeTheRoundTripInOrder)
{
    Received received;
    HelperProcess helper;
    ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));

    std::vector<wire::Frame> sent;

    for (int i = 0; i < 300; ++i)
    {
        const auto size = i % 50 == 0 ? (std::size_t) (4 * 1024 * 1024 + i) : (std::size_t) (i * 37);
        sent.push_back ({ "{\"n\":" + std::to_string (i) + "}", bytes (size, (unsigned) i) });
        ASSERT_TRUE (helper.send (sent.back()));
    }

    ASSERT_TRUE (received.waitForFrames (sent.size()));
    std::lock_guard<std::mutex> l (received.lock);

    for (std::size_t i = 0; i < sent.size(); ++i)
    {
        EXPECT_EQ (received.frames[i].json, sent[i].json);
        EXPECT_TRUE (received.frames[i].body == sent[i].body) << i;
    }
}

// The helper must hold nothing of the host's: only /dev/null on 0-2 and its pipes on 3-4,
// even when the host has descriptors open without close-on-exec.
TEST (HelperProcess, TheHelperInheritsOnlyItsPipes)
{
    const int stray = ::open ("/dev/null", O_RDONLY);   // deliberately not close-on-exec
    ASSERT_GE (stray, 0);

    Received received;
    HelperProcess helper;
    ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));
    helper.send ({ "fds", {} });
    helper.send ({ "ppid", {} });
    ASSERT_TRUE (received.waitForFrames (2));

    EXPECT_EQ (received.frames[0].json, "[0,1,2,3,4]");
    EXPECT_EQ (received.frames[1].json, std::to_string (::getpid()));

    for (int fd : { 0, 1, 2 })
        EXPECT_EQ (webtest::descriptorTarget (helper.getProcessId(), fd), "/dev/null") << fd;

    ::close (stray);
}

TEST (HelperProcess, StartingAndStoppingLeavesNoProcessOrDescriptorBehind)
{
    ASSERT_TRUE (eventually (reaperIdle));
    const auto before = webtest::openDescriptors();
    std::vector<pid_t> pids;

    for (int i = 0; i < 20; ++i)
    {
        Received received;
        HelperProcess helper;
        ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));
        pids.push_back (helper.getProcessId());

        helper.send ({ "{}", {} });
        ASSERT_TRUE (received.waitForFrames (1));

        helper.stop();
        EXPECT_EQ (helper.getProcessId(), 0);
        EXPECT_FALSE (helper.isConnected());
        EXPECT_FALSE (helper.send ({ "{}", {} }));
    }

    // Reaped by the reaper's thread, not even a zombie left; its pidfds closed.
    for (auto pid : pids)
        EXPECT_TRUE (eventually ([&] { return reaped (pid); })) << pid;

    EXPECT_TRUE (eventually (reaperIdle));
    EXPECT_EQ (webtest::openDescriptors(), before);
}

// A helper still setting up does not read its input yet; stopping it must not wait for
// it (the host's message thread calls stop), yet it must end and be reaped all the same.
TEST (HelperProcess, StoppingAHelperStillStartingReturnsAtOnceAndLeavesNoZombie)
{
    ASSERT_TRUE (eventually (reaperIdle));
    const auto before = webtest::openDescriptors();

    struct Case { const char* name; std::chrono::milliseconds grace; };
    const Case cases[] = { { "exits by itself within its grace", 60s }, { "killed after its grace", 200ms } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Received received;
        HelperProcess helper;
        ASSERT_TRUE (helper.start (echoHelperPath(), { "--slow-start=1500" }, received.callbacks()));
        helper.send ({ "{}", {} });
        const auto pid = helper.getProcessId();

        helper.stop (c.grace);

        // Still asleep: stop() did not wait for it (nor kill it on the spot).
        EXPECT_TRUE (webtest::processIsAlive (pid));
        EXPECT_EQ (helper.getProcessId(), 0);
        EXPECT_FALSE (helper.isConnected());
        EXPECT_EQ (received.closedCount, 0);

        EXPECT_TRUE (eventually ([&] { return reaped (pid); }));
    }

    EXPECT_TRUE (eventually (reaperIdle));
    EXPECT_EQ (webtest::openDescriptors(), before);
}

// Many helpers ended at once, some stubborn, some already gone: each is reaped once, and
// the reaper takes the next ones after it ran out of work.
TEST (HelperProcess, TheReaperTakesManyHelpersAndComesBackForMore)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        std::vector<pid_t> pids;
        std::vector<std::unique_ptr<HelperProcess>> helpers;
        std::vector<std::unique_ptr<Received>> receivers;

        for (int i = 0; i < 12; ++i)
        {
            receivers.push_back (std::make_unique<Received>());
            helpers.push_back (std::make_unique<HelperProcess>());
            ASSERT_TRUE (helpers.back()->start (echoHelperPath(), {}, receivers.back()->callbacks()));
            pids.push_back (helpers.back()->getProcessId());

            if (i % 3 == 0)
            {
                helpers.back()->send ({ "stubborn", {} });
                ASSERT_TRUE (receivers.back()->waitForFrames (1));
            }
            else if (i % 3 == 1)
            {
                helpers.back()->send ({ "exit", {} });
                ASSERT_TRUE (receivers.back()->waitForClose());
            }
        }

        for (auto& h : helpers)
            h->stop (100ms);

        for (auto pid : pids)
            EXPECT_TRUE (eventually ([&] { return reaped (pid); })) << pid;

        EXPECT_TRUE (eventually (reaperIdle));
    }
}

TEST (HelperProcess, AHelperThatWillNotQuitIsKilledAfterTheGracePeriod)
{
    Received received;
    HelperProcess helper;
    ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));
    helper.send ({ "stubborn", {} });
    ASSERT_TRUE (received.waitForFrames (1));

    const auto pid = helper.getProcessId();
    helper.stop (50ms);

    EXPECT_TRUE (eventually ([&] { return reaped (pid); }));
    EXPECT_EQ (received.closedCount, 0);   // stopping is not reported as a close
}

TEST (HelperProcess, AHelperThatDiesOrTalksNonsenseIsReportedOnceWithHowItEnded)
{
    // "kill" is not a command: the test ends the helper from outside.
    const struct { const char* command; const char* howItEnded; } cases[] {
        { "exit",    "the web view helper quit" },
        { "exit 3",  "the web view helper exited with status 3" },
        { "crash",   "the web view helper crashed (SIGABRT)" },
        { "kill",    "the web view helper was ended by SIGKILL" },
        { "garbage", "the web view helper stopped answering" },
    };

    for (const auto& c : cases)
    {
        Received received;
        HelperProcess helper;
        ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));

        if (std::string (c.command) == "kill")
            ::kill (helper.getProcessId(), SIGKILL);
        else
            helper.send ({ c.command, {} });

        ASSERT_TRUE (received.waitForClose()) << c.command;
        EXPECT_FALSE (helper.isConnected()) << c.command;
        EXPECT_FALSE (helper.send ({ "{}", {} })) << c.command;

        const auto pid = helper.getProcessId();
        helper.stop (0ms);
        EXPECT_EQ (received.closedCount, 1) << c.command;
        EXPECT_EQ (received.howItEnded, c.howItEnded);
        EXPECT_TRUE (received.frames.empty()) << c.command;

        // Looking at how it ended left it for the reaper, which takes it.
        EXPECT_TRUE (eventually ([&] { return reaped (pid); })) << c.command;
    }
}

// A helper whose output ended but which lives on is waited for, on the I/O thread; a stop
// in the middle of that wait ends it, reports nothing, and the helper is still reaped.
TEST (HelperProcess, StoppingWhileWaitingForAnEndedHelperReportsNothing)
{
    Received received;
    HelperProcess helper;
    ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));
    helper.send ({ "garbage", {} });
    ASSERT_TRUE (eventually ([&] { return ! helper.isConnected(); }));

    const auto pid = helper.getProcessId();
    helper.stop (0ms);
    EXPECT_EQ (received.closedCount, 0);
    EXPECT_TRUE (eventually ([&] { return reaped (pid); }));
}

// Writing to a helper that has gone must not raise SIGPIPE in the host.
TEST (HelperProcess, WritingToADeadHelperDoesNotSignalTheHost)
{
    ASSERT_EQ (std::signal (SIGPIPE, SIG_DFL), SIG_DFL);

    Received received;
    HelperProcess helper;
    ASSERT_TRUE (helper.start (echoHelperPath(), {}, received.callbacks()));
    helper.send ({ "exit", {} });

    // Keep the pipe full while the helper goes away.
    for (int i = 0; i < 64; ++i)
        helper.send ({ "{}", bytes (256 * 1024, 1) });

    ASSERT_TRUE (received.waitForClose());
    helper.stop();
    SUCCEED();   // still running
}

TEST (HelperProcess, AMissingProgramFailsToStartAndLeavesNothing)
{
    ASSERT_TRUE (eventually (reaperIdle));
    const auto before = webtest::openDescriptors();

    for (const char* path : { "/nonexistent/vantro500-webview", "/etc/hostname", "" })
    {
        Received received;
        HelperProcess helper;
        EXPECT_FALSE (helper.start (path, {}, received.callbacks())) << path;
        EXPECT_EQ (helper.getProcessId(), 0);
        EXPECT_FALSE (helper.send ({ "{}", {} }));
        helper.stop();
    }

    EXPECT_EQ (webtest::openDescriptors(), before);
}
