#include "HelperReaper.h"

#include "ChildWait.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace osk::web
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // Without a pidfd a child's exit cannot be waited for with poll(); it is looked at in
    // steps of this length instead.
    constexpr int stepWithoutPidFdMs = 10;

    using childwait::tryReap;
    using childwait::reapBlocking;

    // Through the pidfd where there is one: it can never reach another process that was
    // given the same id after ours was reaped behind our back.
    void killChild (pid_t child, int pidFd) noexcept
    {
       #ifdef SYS_pidfd_send_signal
        if (pidFd >= 0 && ::syscall (SYS_pidfd_send_signal, pidFd, SIGKILL, nullptr, 0) == 0)
            return;

        if (pidFd >= 0 && errno == ESRCH)
            return;
       #else
        (void) pidFd;
       #endif

        // Only called while waitpid still says the child is ours, so the id is its own.
        ::kill (child, SIGKILL);
    }

    void closeQuietly (int& fd) noexcept
    {
        if (fd >= 0)
        {
            ::close (fd);
            fd = -1;
        }
    }
}

HelperReaper& HelperReaper::getInstance()
{
    static HelperReaper instance;
    return instance;
}

HelperReaper::HelperReaper()
    : wakeFd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
{}

HelperReaper::~HelperReaper()
{
    std::thread finishing;

    {
        std::lock_guard<std::mutex> guard (lock);
        shuttingDown = true;
        finishing = std::move (thread);
    }

    wake();

    if (finishing.joinable())
        finishing.join();

    // The thread is gone (or never ran); anything left is killed and reaped here.
    for (auto& c : children)
    {
        if (! tryReap (c.pid))
        {
            killChild (c.pid, c.pidFd);
            reapBlocking (c.pid);
        }

        closeQuietly (c.pidFd);
    }

    children.clear();
    closeQuietly (wakeFd);
}

void HelperReaper::adopt (pid_t child, int pidFd, std::chrono::milliseconds gracePeriod) noexcept
{
    if (child <= 0)
    {
        closeQuietly (pidFd);
        return;
    }

    // No memory or no thread: the old way, killing it and waiting (briefly) right here.
    auto reapHere = [&]
    {
        if (! tryReap (child))
        {
            killChild (child, pidFd);
            reapBlocking (child);
        }

        closeQuietly (pidFd);
    };

    {
        std::lock_guard<std::mutex> guard (lock);

        if (shuttingDown)
        {
            reapHere();
            return;
        }

        try
        {
            children.push_back ({ child, pidFd, Clock::now() + gracePeriod });
        }
        catch (...)
        {
            reapHere();
            return;
        }

        if (! threadRunning)
        {
            // A thread that ran out of children has left run() already; this only
            // collects it.
            if (thread.joinable())
                thread.join();

            try
            {
                thread = std::thread ([this] { run(); });
                threadRunning = true;
            }
            catch (...)
            {
                children.pop_back();
                reapHere();
                return;
            }
        }
    }

    wake();
}

std::size_t HelperReaper::getNumPending() const
{
    std::lock_guard<std::mutex> guard (lock);
    return children.size();
}

void HelperReaper::wake() noexcept
{
    if (wakeFd < 0)
        return;

    const std::uint64_t one = 1;

    while (::write (wakeFd, &one, sizeof (one)) < 0 && errno == EINTR)
    {}
}

void HelperReaper::run()
{
    // Host signals go to the host's own threads.
    sigset_t all;
    sigfillset (&all);
    pthread_sigmask (SIG_BLOCK, &all, nullptr);

    std::vector<pollfd> fds;

    for (;;)
    {
        int timeoutMs = -1;
        fds.clear();

        {
            std::lock_guard<std::mutex> guard (lock);
            const auto now = Clock::now();

            for (auto it = children.begin(); it != children.end();)
            {
                if (tryReap (it->pid))
                {
                    closeQuietly (it->pidFd);
                    it = children.erase (it);
                    continue;
                }

                if (! it->killed && (shuttingDown || now >= it->deadline))
                {
                    killChild (it->pid, it->pidFd);
                    it->killed = true;
                }

                if (! it->killed)
                {
                    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (it->deadline - now).count() + 1;
                    timeoutMs = timeoutMs < 0 ? (int) left : std::min (timeoutMs, (int) left);
                }

                if (it->pidFd >= 0)
                    fds.push_back ({ it->pidFd, POLLIN, 0 });
                else
                    timeoutMs = timeoutMs < 0 ? stepWithoutPidFdMs : std::min (timeoutMs, stepWithoutPidFdMs);

                ++it;
            }

            if (children.empty())
            {
                // Nothing left to watch: the thread ends; the next adoption starts another.
                threadRunning = false;
                return;
            }

            fds.push_back ({ wakeFd, POLLIN, 0 });
        }

        if (::poll (fds.data(), (nfds_t) fds.size(), timeoutMs) > 0 && (fds.back().revents & POLLIN) != 0)
        {
            std::uint64_t counter;

            while (::read (wakeFd, &counter, sizeof (counter)) < 0 && errno == EINTR)
            {}
        }
    }
}

} // namespace osk::web
