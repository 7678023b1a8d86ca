/*
 * Reads the Linux /proc file system to answer questions about processes and descriptors: which
 * descriptors this process holds, where a descriptor points, whether a process exists or is still
 * running, which processes descend from one, and how much processor time and memory a process
 * uses. Two local helpers carry most of the parsing. numericEntries turns a /proc directory
 * listing into sorted numbers. readStat pulls the state and parent out of a stat line. Every query
 * opens its files afresh, so each answer is a snapshot taken at the moment of the call.
 */
#include "ProcessProbe.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace webtest
{

namespace
{
    // Keeps only names that parse whole as decimal numbers, so "self", "." and ".." drop out, and
    // returns them sorted; a directory that cannot be opened gives an empty list.
    std::vector<int> numericEntries (const std::string& path)
    {
        std::vector<int> result;

        if (auto* dir = ::opendir (path.c_str()))
        {
            const int own = ::dirfd (dir);

            while (auto* e = ::readdir (dir))
            {
                char* end = nullptr;
                const long n = std::strtol (e->d_name, &end, 10);

                if (end != e->d_name && *end == '\0' && n != own)
                    result.push_back ((int) n);
            }

            ::closedir (dir);
        }

        std::sort (result.begin(), result.end());
        return result;
    }

    // Fields of /proc/<pid>/stat after the command name: state, then parent id.
    bool readStat (pid_t pid, char& state, pid_t& parent)
    {
        std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
        std::string text;

        if (! std::getline (in, text))
            return false;

        // The command name sits in parentheses and may itself hold spaces or ')', so the last ')'
        // is the only safe place to start reading the fields that follow.
        const auto close = text.rfind (')');

        if (close == std::string::npos)
            return false;

        std::istringstream rest (text.substr (close + 1));
        rest >> state >> parent;
        // False when the file is gone or either field fails to parse; callers then leave state and
        // parent as they were.
        return (bool) rest;
    }
}

std::string siblingProgram (const std::string& name)
{
    char buffer[PATH_MAX];
    const auto n = ::readlink ("/proc/self/exe", buffer, sizeof (buffer) - 1);
    // When readlink fails, n is -1 and self is empty; rfind then gives npos, npos + 1 wraps to 0,
    // and the result is the bare name.
    std::string self (buffer, n > 0 ? (std::size_t) n : 0);
    return self.substr (0, self.rfind ('/') + 1) + name;
}

std::vector<int> openDescriptors()
{
    // The directory listing itself uses a descriptor; numericEntries leaves it out.
    return numericEntries ("/proc/self/fd");
}

std::string descriptorTarget (pid_t pid, int fd)
{
    char buffer[PATH_MAX];
    const auto path = "/proc/" + std::to_string (pid) + "/fd/" + std::to_string (fd);
    const auto n = ::readlink (path.c_str(), buffer, sizeof (buffer) - 1);
    return n > 0 ? std::string (buffer, (std::size_t) n) : std::string();
}

bool processExists (pid_t pid)
{
    struct stat s;
    return pid > 0 && ::stat (("/proc/" + std::to_string (pid)).c_str(), &s) == 0;
}

bool processIsAlive (pid_t pid)
{
    char state = 0;
    pid_t parent = 0;
    // 'Z' (zombie) and 'X' (dead) count as terminated here, although processExists still reports a
    // zombie.
    return pid > 0 && readStat (pid, state, parent) && state != 'Z' && state != 'X';
}

std::vector<pid_t> descendantsOf (pid_t root)
{
    // One pass over /proc maps each readable process to its parent, so the tree is walked over a
    // single snapshot.
    std::map<pid_t, pid_t> parents;

    for (int pid : numericEntries ("/proc"))
    {
        char state = 0;
        pid_t parent = 0;

        if (readStat (pid, state, parent))
            parents[pid] = parent;
    }

    std::vector<pid_t> result;
    std::vector<pid_t> frontier { root };

    // Depth first from root, which itself is never added. With 10 parenting 11, and 11 parenting
    // 12, root 10 yields 11, then 12.
    while (! frontier.empty())
    {
        const auto current = frontier.back();
        frontier.pop_back();

        for (auto& [pid, parent] : parents)
        {
            if (parent == current)
            {
                result.push_back (pid);
                frontier.push_back (pid);
            }
        }
    }

    return result;
}

std::string commandName (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/comm");
    std::string name;
    std::getline (in, name);
    return name;
}

namespace
{
    // Returns the number after the first line that begins with field, such as 1234 from "VmRSS:
    // 1234 kB"; strtol skips the spaces. A missing file or field gives 0.
    long kilobytesField (const std::string& file, const std::string& field)
    {
        std::ifstream in (file);
        std::string line;

        while (std::getline (in, line))
            if (line.rfind (field, 0) == 0)
                return std::strtol (line.c_str() + field.size(), nullptr, 10);

        return 0;
    }
}

double cpuSeconds (pid_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;

    if (! std::getline (in, text) || text.rfind (')') == std::string::npos)
        return 0;

    // After the command name: state, then fields 4 to 13, then utime and stime.
    std::istringstream rest (text.substr (text.rfind (')') + 1));
    std::string field;
    // Reads and discards fields 3 to 13, eleven in all, so the next two reads land on utime and
    // stime, fields 14 and 15.
    for (int i = 3; i <= 13 && rest >> field; ++i) {}

    unsigned long long user = 0, system = 0;
    rest >> user >> system;
    // Ticks become seconds: utime 250 plus stime 50, at 100 ticks per second, give 3.0. A failed
    // read gives 0.
    return rest ? (double) (user + system) / (double) ::sysconf (_SC_CLK_TCK) : 0.0;
}

long residentKilobytes (pid_t pid)
{
    return kilobytesField ("/proc/" + std::to_string (pid) + "/status", "VmRSS:");
}

long proportionalKilobytes (pid_t pid)
{
    return kilobytesField ("/proc/" + std::to_string (pid) + "/smaps_rollup", "Pss:");
}

} // namespace webtest
