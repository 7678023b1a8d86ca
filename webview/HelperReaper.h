#pragma once

// Lets ended helper processes go without waiting for them. Plain C++, no framework types.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace osk::web
{

/**
    Takes over child processes that have been told to quit (their pipes closed) and waits
    for them on a thread of its own: each gets its grace period to exit, is killed after
    it, and is reaped either way, so no zombie is left and the caller (the host's message
    thread) never waits. A helper still setting up GTK and WebKit only notices the end of
    its input once its main loop runs, which can take half a second.

    The thread runs only while it has children to watch. The process-wide instance lives
    as long as the module: when the module is unloaded (or the process exits) children
    still in their grace period are killed and reaped before its code goes away.
*/
class HelperReaper
{
public:
    HelperReaper();
    ~HelperReaper();

    HelperReaper (const HelperReaper&) = delete;
    HelperReaper& operator= (const HelperReaper&) = delete;

    /** The one instance the helpers use. */
    static HelperReaper& getInstance();

    /** Takes the child (and its pidfd, or -1, which it closes) over. Never waits for the
        child; if no thread can be had the child is killed and reaped at once instead. */
    void adopt (pid_t child, int pidFd, std::chrono::milliseconds gracePeriod) noexcept;

    /** Children taken over and not yet reaped. */
    std::size_t getNumPending() const;

private:
    struct Child
    {
        pid_t pid;
        int pidFd;
        std::chrono::steady_clock::time_point deadline;
        bool killed = false;
    };

    void run();
    void wake() noexcept;

    mutable std::mutex lock;
    std::vector<Child> children;        // guarded by lock
    std::thread thread;                 // guarded by lock
    bool threadRunning = false;         // guarded by lock
    bool shuttingDown = false;          // guarded by lock
    int wakeFd = -1;                    // kept for the reaper's life
};

} // namespace osk::web
