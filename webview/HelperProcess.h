#pragma once

// Starts the web view helper program and carries frames to and from it.
// Plain C++ (no framework types) so it can be exercised without a display.

#include "FrameCodec.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

namespace osk::web
{

/**
    One child process with two pipes: the child reads our frames on its fd 3 and
    writes its frames on its fd 4; its stdin, stdout and stderr are /dev/null, so
    nothing it or its libraries print reaches the host's console.

    A single I/O thread polls both pipes (non-blocking) and a wake-up eventfd, so
    neither the caller of send() nor the helper can ever be blocked by the other:
    outgoing frames queue up, incoming frames are handed to onFrame as soon as they
    are complete.

    The child is started with posix_spawn (no fork in the host process), all our
    descriptors are close-on-exec and every other inherited descriptor above 4 is
    closed in the child, so the helper holds nothing of the host's.
*/
class HelperProcess
{
public:
    struct Callbacks
    {
        /** Called on the I/O thread for each complete frame, in arrival order. */
        std::function<void (wire::Frame&&)> onFrame;

        /** Called on the I/O thread once, when the helper's output ends (exit, crash or a
            corrupt stream), with how the helper ended in a user's words (its exit status
            or the signal that ended it); never called once stop() has begun. */
        std::function<void (const std::string& howItEnded)> onClosed;
    };

    HelperProcess() = default;
    ~HelperProcess();

    HelperProcess (const HelperProcess&) = delete;
    HelperProcess& operator= (const HelperProcess&) = delete;

    /** Starts the program. Returns false (and leaves nothing behind) if it could not be
        spawned, e.g. because it does not exist or is not executable. */
    bool start (const std::string& program, const std::vector<std::string>& arguments, Callbacks callbacks);

    /** Queues a frame for the helper; safe from any thread. False when the helper is not
        running or the frame is over the size limits. */
    bool send (wire::Frame frame);

    /** Ends the helper without waiting for it: joins the I/O thread and closes both pipes
        (the helper exits when its input ends); the helper then has gracePeriod to exit
        before it is killed, and is reaped either way, by the HelperReaper's thread.
        Safe to call more than once. */
    void stop (std::chrono::milliseconds gracePeriod = std::chrono::milliseconds (500)) noexcept;

    /** The helper's process id from start() until stop(), otherwise 0. */
    pid_t getProcessId() const noexcept       { return pid.load(); }

    /** True between a successful start() and the end of the helper's output. */
    bool isConnected() const noexcept         { return connected.load(); }

private:
    void run();
    void runLoop();
    void wake() noexcept;
    void closeDescriptors() noexcept;
    void reapChild (std::chrono::milliseconds gracePeriod) noexcept;

    Callbacks callbacks;
    std::thread ioThread;
    std::mutex outgoingLock;
    std::vector<wire::Frame> outgoing;   // guarded by outgoingLock

    int toChild = -1, fromChild = -1, wakeFd = -1;
    int childFd = -1;   // a pidfd of the child where the kernel has them, else -1
    std::atomic<pid_t> pid { 0 };
    std::atomic<bool> connected { false }, stopping { false };
};

} // namespace osk::web
