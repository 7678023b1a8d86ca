#include "HelperEnd.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace osk::web
{

namespace
{
    constexpr const char* subject = "the web view helper";

    std::string signalName (int signal)
    {
        // sigabbrev_np is thread-safe and gives the short name ("KILL"); strsignal is not.
        if (const char* name = ::sigabbrev_np (signal))
            return "SIG" + std::string (name);

        return "signal " + std::to_string (signal);
    }

    bool isCrashSignal (int signal) noexcept
    {
        return signal == SIGSEGV || signal == SIGBUS || signal == SIGILL
            || signal == SIGFPE  || signal == SIGABRT || signal == SIGTRAP || signal == SIGSYS;
    }

    // What waitid says of the child without reaping it: true with info filled once it
    // has ended, false while it runs. gone is set when it is no longer our child at all.
    bool peekEnded (pid_t child, siginfo_t& info, bool& gone) noexcept
    {
        for (;;)
        {
            info = {};

            if (::waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT) == 0)
                return info.si_pid == child;

            if (errno == EINTR)
                continue;

            gone = true;
            return false;
        }
    }
}

std::string describeHelperEnd (int siCode, int siStatus)
{
    switch (siCode)
    {
        case CLD_EXITED:
            return siStatus == 0 ? std::string (subject) + " quit"
                                 : std::string (subject) + " exited with status " + std::to_string (siStatus);

        case CLD_KILLED:
        case CLD_DUMPED:
            return isCrashSignal (siStatus) ? std::string (subject) + " crashed (" + signalName (siStatus) + ")"
                                            : std::string (subject) + " was ended by " + signalName (siStatus);

        default:
            return std::string (subject) + " ended";
    }
}

std::string waitAndDescribeHelperEnd (pid_t child, int pidFd, int wakeFd,
                                      const std::atomic<bool>& stopping, int timeoutMs) noexcept
{
    try
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);

        // A helper's output ends as it exits, so this usually returns at the first look;
        // a helper that closed its output but lives on is given the time to finish exiting.
        while (! stopping.load())
        {
            siginfo_t info {};
            bool gone = false;

            if (peekEnded (child, info, gone))
                return describeHelperEnd (info.si_code, info.si_status);

            if (gone)
                return std::string (subject) + " ended";

            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();

            if (left <= 0)
                return std::string (subject) + " stopped answering";

            // With a pidfd the exit itself wakes the wait; without one, short steps.
            pollfd fds[2] { { wakeFd, POLLIN, 0 }, { pidFd, POLLIN, 0 } };
            const int count = pidFd >= 0 ? 2 : 1;
            const int stepMs = pidFd >= 0 ? (int) left : (int) std::min<long long> (left, 10);

            if (::poll (fds, (nfds_t) count, stepMs) > 0 && (fds[0].revents & POLLIN) != 0)
            {
                std::uint64_t counter;
                while (::read (wakeFd, &counter, sizeof (counter)) < 0 && errno == EINTR)
                {}
            }
        }

        return {};
    }
    catch (...)
    {
        return {};
    }
}

} // namespace osk::web
