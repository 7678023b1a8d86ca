#include "HelperProcess.h"
#include "ChildWait.h"
#include "HelperEnd.h"
#include "HelperReaper.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace osk::web
{

namespace
{
    // The helper finds its pipes at these descriptor numbers.
    constexpr int helperInputFd = 3;
    constexpr int helperOutputFd = 4;

    // How long a helper whose output has ended is given to exit before it counts as one
    // that stopped answering. An exit follows the end of its output at once.
    constexpr int exitWaitMs = 1000;

    // Our own pipe ends are moved at least this high before spawning, so that the
    // child's dup2 onto 3 and 4 can never be a no-op on an end that is close-on-exec.
    constexpr int lowestParentFd = 10;

    void closeQuietly (int& fd) noexcept
    {
        if (fd >= 0)
        {
            // close() is not retried on EINTR on Linux: the descriptor is gone either way.
            ::close (fd);
            fd = -1;
        }
    }

    bool moveAbove (int& fd, int lowest) noexcept
    {
        if (fd >= lowest)
            return true;

        const int moved = ::fcntl (fd, F_DUPFD_CLOEXEC, lowest);

        if (moved < 0)
            return false;

        ::close (fd);
        fd = moved;
        return true;
    }

    // Resources of several megabytes cross these pipes; a larger pipe buffer means far
    // fewer wake-ups per megabyte. Best effort: the system may cap or refuse it.
    constexpr int preferredPipeBytes = 1024 * 1024;

    void enlargePipe (int fd) noexcept
    {
        ::fcntl (fd, F_SETPIPE_SZ, preferredPipeBytes);
    }

    bool setNonBlocking (int fd) noexcept
    {
        const int flags = ::fcntl (fd, F_GETFL);
        return flags >= 0 && ::fcntl (fd, F_SETFL, flags | O_NONBLOCK) == 0;
    }

    int openPidFd (pid_t child) noexcept
    {
       #ifdef SYS_pidfd_open
        return (int) ::syscall (SYS_pidfd_open, child, 0);
       #else
        (void) child;
        errno = ENOSYS;
        return -1;
       #endif
    }

    using childwait::tryReap;
    using childwait::reapBlocking;

    bool waitForExit (pid_t child, std::chrono::milliseconds timeout) noexcept
    {
        using Clock = std::chrono::steady_clock;
        const auto deadline = Clock::now() + timeout;

        if (int pidFd = openPidFd (child); pidFd >= 0)
        {
            bool exited = false;

            for (;;)
            {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
                pollfd p { pidFd, POLLIN, 0 };
                const int r = ::poll (&p, 1, (int) std::max<long long> (0, left));

                if (r < 0 && errno == EINTR)
                    continue;

                exited = r > 0;
                break;
            }

            ::close (pidFd);
            return exited && tryReap (child);
        }

        // Kernels without pidfds: poll the child's state in short steps.
        for (;;)
        {
            if (tryReap (child))
                return true;

            if (Clock::now() >= deadline)
                return false;

            timespec step { 0, 2 * 1000 * 1000 };
            ::nanosleep (&step, nullptr);
        }
    }
}

//==============================================================================
HelperProcess::~HelperProcess()
{
    stop();
}

bool HelperProcess::start (const std::string& program, const std::vector<std::string>& arguments, Callbacks newCallbacks)
{
    if (pid.load() != 0 || ioThread.joinable())
        return false;

    int toPipe[2] { -1, -1 }, fromPipe[2] { -1, -1 };

    auto cleanUp = [&]
    {
        closeQuietly (toPipe[0]);   closeQuietly (toPipe[1]);
        closeQuietly (fromPipe[0]); closeQuietly (fromPipe[1]);
        closeQuietly (wakeFd);
    };

    if (::pipe2 (toPipe, O_CLOEXEC) != 0 || ::pipe2 (fromPipe, O_CLOEXEC) != 0)
    {
        cleanUp();
        return false;
    }

    wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    enlargePipe (toPipe[1]);
    enlargePipe (fromPipe[0]);

    if (wakeFd < 0
        || ! moveAbove (toPipe[0], lowestParentFd) || ! moveAbove (fromPipe[1], lowestParentFd)
        || ! setNonBlocking (toPipe[1]) || ! setNonBlocking (fromPipe[0]))
    {
        cleanUp();
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    posix_spawn_file_actions_addopen (&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    posix_spawn_file_actions_adddup2 (&actions, toPipe[0], helperInputFd);
    posix_spawn_file_actions_adddup2 (&actions, fromPipe[1], helperOutputFd);
    posix_spawn_file_actions_addclosefrom_np (&actions, helperOutputFd + 1);

    // The host may block or ignore signals (SIGPIPE, SIGTERM...); the helper starts clean.
    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    argv.push_back (const_cast<char*> (program.c_str()));

    for (auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));

    argv.push_back (nullptr);

    pid_t child = 0;
    const int spawnError = ::posix_spawn (&child, program.c_str(), &actions, &attributes, argv.data(), environ);

    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    if (spawnError != 0)
    {
        cleanUp();
        return false;
    }

    closeQuietly (toPipe[0]);
    closeQuietly (fromPipe[1]);
    toChild = toPipe[1];
    childFd = openPidFd (child);
    fromChild = fromPipe[0];

    callbacks = std::move (newCallbacks);
    stopping = false;
    connected = true;
    pid = child;

    try
    {
        ioThread = std::thread ([this] { run(); });
    }
    catch (...)
    {
        connected = false;
        reapChild (std::chrono::milliseconds (0));
        closeDescriptors();
        return false;
    }

    return true;
}

bool HelperProcess::send (wire::Frame frame)
{
    if (! connected.load() || stopping.load())
        return false;

    std::uint8_t header[wire::headerBytes];

    if (! wire::encodeHeader (frame, header))
        return false;

    {
        std::lock_guard<std::mutex> lock (outgoingLock);
        outgoing.push_back (std::move (frame));
    }

    wake();
    return true;
}

void HelperProcess::wake() noexcept
{
    if (wakeFd < 0)
        return;

    const std::uint64_t one = 1;

    // A full counter (EAGAIN) already means "wake up"; nothing else can fail here.
    while (::write (wakeFd, &one, sizeof (one)) < 0 && errno == EINTR)
    {}
}

void HelperProcess::stop (std::chrono::milliseconds gracePeriod) noexcept
{
    if (pid.load() == 0 && ! ioThread.joinable())
        return;

    stopping = true;
    wake();

    if (ioThread.joinable())
        ioThread.join();

    connected = false;

    // Closing our ends is what tells the helper to quit: its input reaches end-of-file.
    // A helper still starting notices only once its main loop runs, so the waiting for
    // its exit is handed over rather than done here, on the host's message thread.
    closeQuietly (toChild);
    closeQuietly (fromChild);
    closeQuietly (wakeFd);

    if (const pid_t child = pid.exchange (0); child != 0)
    {
        HelperReaper::getInstance().adopt (child, childFd, gracePeriod);
        childFd = -1;
    }

    closeQuietly (childFd);

    std::lock_guard<std::mutex> lock (outgoingLock);
    outgoing.clear();
}

void HelperProcess::reapChild (std::chrono::milliseconds gracePeriod) noexcept
{
    const pid_t child = pid.load();

    if (child == 0)
        return;

    if (! waitForExit (child, gracePeriod))
    {
        ::kill (child, SIGKILL);
        reapBlocking (child);
    }

    closeQuietly (childFd);
    pid = 0;
}

void HelperProcess::closeDescriptors() noexcept
{
    closeQuietly (toChild);
    closeQuietly (fromChild);
    closeQuietly (wakeFd);
}

//==============================================================================
void HelperProcess::run()
{
    // Nothing may escape this thread: an exception here (memory exhausted by a huge
    // message, say) would end the host. The helper is treated as gone instead.
    try
    {
        runLoop();
    }
    catch (...)
    {
        try
        {
            if (connected.exchange (false) && ! stopping.load() && callbacks.onClosed)
                callbacks.onClosed ("the web view helper stopped answering");
        }
        catch (...) {}
    }
}

void HelperProcess::runLoop()
{
    // This thread is the only writer to the helper's pipe: with every signal blocked
    // here a write to a dead helper returns EPIPE instead of raising SIGPIPE in the
    // host, and host signals are delivered to the host's own threads.
    sigset_t all;
    sigfillset (&all);
    pthread_sigmask (SIG_BLOCK, &all, nullptr);

    wire::FrameDecoder decoder;
    wire::FrameWriter writer;
    std::deque<wire::Frame> received;
    std::vector<wire::Frame> taken;
    std::vector<std::uint8_t> buffer (256 * 1024);
    bool canWrite = true;

    auto finish = [this]
    {
        // Nothing more is sent from here on; then the helper is given a moment to finish
        // exiting, so the user can be told how it ended. stop() cuts that wait short.
        if (! connected.exchange (false) || stopping.load())
            return;

        const auto howItEnded = waitAndDescribeHelperEnd (pid.load(), childFd, wakeFd, stopping, exitWaitMs);

        if (! stopping.load() && callbacks.onClosed)
            callbacks.onClosed (howItEnded);
    };

    while (! stopping.load())
    {
        {
            std::lock_guard<std::mutex> lock (outgoingLock);
            taken.swap (outgoing);
        }

        for (auto& f : taken)
            if (canWrite)
                writer.push (std::move (f));

        taken.clear();

        if (canWrite && ! writer.isEmpty())
        {
            if (writer.writeTo (toChild) == wire::FrameWriter::Result::failed)
            {
                // The helper closed its input; it is exiting. Keep reading what it still says.
                canWrite = false;
                writer.clear();
            }
        }

        pollfd fds[3];
        fds[0] = { wakeFd, POLLIN, 0 };
        fds[1] = { fromChild, POLLIN, 0 };
        nfds_t count = 2;

        if (canWrite && ! writer.isEmpty())
            fds[count++] = { toChild, POLLOUT, 0 };

        if (::poll (fds, count, -1) < 0)
        {
            if (errno == EINTR)
                continue;

            finish();
            return;
        }

        if (fds[0].revents & POLLIN)
        {
            std::uint64_t counter;
            while (::read (wakeFd, &counter, sizeof (counter)) < 0 && errno == EINTR)
            {}
        }

        if (stopping.load())
            break;

        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR))
        {
            bool ended = false;

            for (;;)
            {
                const auto n = ::read (fromChild, buffer.data(), buffer.size());

                if (n > 0)
                {
                    if (! decoder.feed (buffer.data(), (std::size_t) n, received))
                    {
                        ended = true;   // corrupt stream: nothing after this can be trusted
                        break;
                    }

                    // Hand frames over as they complete, so a large burst flows steadily.
                    while (! received.empty())
                    {
                        if (callbacks.onFrame)
                            callbacks.onFrame (std::move (received.front()));

                        received.pop_front();
                    }

                    if ((std::size_t) n < buffer.size())
                        break;

                    continue;
                }

                if (n < 0 && errno == EINTR)
                    continue;

                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    break;

                ended = true;   // end of file or a read error: the helper is gone
                break;
            }

            if (ended)
            {
                finish();
                return;
            }
        }

        if (count == 3 && (fds[2].revents & (POLLERR | POLLHUP)))
        {
            canWrite = false;
            writer.clear();
        }
    }
}

} // namespace osk::web
