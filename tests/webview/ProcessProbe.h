#pragma once

// Looks at processes and descriptors through /proc, for the lifecycle tests.

#include <string>
#include <vector>

#include <sys/types.h>

namespace webtest
{

/** A program built next to the running test program. */
std::string siblingProgram (const std::string& name);

/** This process's open descriptor numbers, sorted. */
std::vector<int> openDescriptors();

/** What a process's descriptor points at (readlink of /proc/<pid>/fd/<fd>). */
std::string descriptorTarget (pid_t pid, int fd);

/** True while the process exists at all, zombies included. */
bool processExists (pid_t pid);

/** True while the process exists and has not terminated (a zombie is not alive). */
bool processIsAlive (pid_t pid);

/** Every process whose parent chain leads to pid (children, grandchildren...). */
std::vector<pid_t> descendantsOf (pid_t pid);

/** The command name (/proc/<pid>/comm) of a process, or empty. */
std::string commandName (pid_t pid);

/** Resident memory of a process in kilobytes (VmRSS), or 0. */
long residentKilobytes (pid_t pid);

/** Proportional set size in kilobytes (shared pages split between their users), or 0. */
long proportionalKilobytes (pid_t pid);

/** Processor time a process has used so far, user and system, all its threads, in
    seconds (clock-tick resolution); 0 when it is gone. */
double cpuSeconds (pid_t pid);

} // namespace webtest
