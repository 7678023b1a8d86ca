#pragma once

// Waiting for a child process that has been told to end, shared by the helper's owner and
// the reaper that takes over ended helpers.

#include <cerrno>

#include <sys/types.h>
#include <sys/wait.h>

namespace osk::web::childwait
{

/** True once the child has gone: reaped here, or by the host (which may reap every child
    itself, or ignore SIGCHLD so that children are never zombies: ECHILD). */
inline bool tryReap (pid_t child) noexcept
{
    for (;;)
    {
        int status = 0;
        const auto r = ::waitpid (child, &status, WNOHANG);

        if (r == child)
            return true;

        if (r < 0 && errno == EINTR)
            continue;

        return r < 0;
    }
}

/** Waits until the child has exited and reaps it (or finds it already reaped). */
inline void reapBlocking (pid_t child) noexcept
{
    for (;;)
    {
        int status = 0;

        if (::waitpid (child, &status, 0) >= 0 || errno != EINTR)
            return;
    }
}

} // namespace osk::web::childwait
