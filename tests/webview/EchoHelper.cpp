// A stand-in for the web view helper, used to test the process and pipe handling
// without a display. It speaks the same frames on fd 3 (in) and fd 4 (out) and echoes
// every frame back, except these commands (the frame's whole JSON text):
//   "fds"       answers with the open descriptor numbers, e.g. [0,1,2,3,4]
//   "ppid"      answers with its parent's process id
//   "exit"      exits at once
//   "exit 3"    exits at once with status 3
//   "crash"     aborts
//   "garbage"   writes a header announcing an impossible length, then waits
//   "stubborn"  from now on ignores end-of-input and SIGTERM (to test the kill path)
// Started with the argument "--slow-start=<ms>" it first sleeps that long without reading,
// like the real helper setting up GTK and WebKit.

#include "webview/FrameCodec.h"

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include <dirent.h>
#include <poll.h>
#include <time.h>
#include <unistd.h>

using osk::web::wire::Frame;

namespace
{
    bool writeAll (const void* data, std::size_t size)
    {
        auto* p = static_cast<const char*> (data);

        while (size > 0)
        {
            const auto n = ::write (4, p, size);

            if (n < 0)
                return false;

            p += n;
            size -= (std::size_t) n;
        }

        return true;
    }

    bool sendFrame (const Frame& f)
    {
        std::uint8_t header[osk::web::wire::headerBytes];
        osk::web::wire::encodeHeader (f, header);
        return writeAll (header, sizeof (header)) && writeAll (f.json.data(), f.json.size())
            && writeAll (f.body.data(), f.body.size());
    }

    std::string openDescriptors()
    {
        std::vector<int> fds;

        if (auto* dir = ::opendir ("/proc/self/fd"))
        {
            const int own = ::dirfd (dir);

            while (auto* entry = ::readdir (dir))
                if (entry->d_name[0] != '.' && std::atoi (entry->d_name) != own)
                    fds.push_back (std::atoi (entry->d_name));

            ::closedir (dir);
        }

        std::sort (fds.begin(), fds.end());
        std::string s = "[";

        for (std::size_t i = 0; i < fds.size(); ++i)
            s += (i > 0 ? "," : "") + std::to_string (fds[i]);

        return s + "]";
    }

    void waitForever()
    {
        for (;;)
            ::pause();
    }
}

int main (int argc, char** argv)
{
    const std::string slowStart = "--slow-start=";

    if (argc > 1 && std::string (argv[1]).rfind (slowStart, 0) == 0)
    {
        const long ms = std::atol (argv[1] + slowStart.size());
        timespec pause { ms / 1000, (ms % 1000) * 1000000L };

        while (::nanosleep (&pause, &pause) != 0)
        {}
    }

    osk::web::wire::FrameDecoder decoder;
    std::deque<Frame> frames;
    std::vector<char> buffer (65536);
    bool stubborn = false;

    for (;;)
    {
        const auto n = ::read (3, buffer.data(), buffer.size());

        if (n <= 0)
        {
            if (stubborn)
                waitForever();

            return 0;
        }

        decoder.feed (buffer.data(), (std::size_t) n, frames);

        while (! frames.empty())
        {
            auto f = std::move (frames.front());
            frames.pop_front();

            if (f.json == "fds")            sendFrame ({ openDescriptors(), {} });
            else if (f.json == "ppid")      sendFrame ({ std::to_string (::getppid()), {} });
            else if (f.json == "exit")      std::_Exit (0);
            else if (f.json == "exit 3")    std::_Exit (3);
            else if (f.json == "crash")     std::abort();
            else if (f.json == "garbage")   { const std::uint8_t bad[8] = { 0xff, 0xff, 0xff, 0xff, 0, 0, 0, 0 }; writeAll (bad, 8); }
            else if (f.json == "stubborn")  { stubborn = true; std::signal (SIGTERM, SIG_IGN); sendFrame ({ "ok", {} }); }
            else                            sendFrame (f);
        }
    }
}
