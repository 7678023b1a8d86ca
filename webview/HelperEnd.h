#pragma once

// How a helper process ended, in words a user can read. Plain C++, no framework types.

#include <atomic>
#include <string>

#include <sys/types.h>

namespace osk::web
{

/** The words for an ended child, from waitid()'s si_code and si_status: an exit with its
    status, or the signal that ended it, crashes named as such. */
std::string describeHelperEnd (int siCode, int siStatus);

/** Called when the helper's output has ended: waits for its exit (at most timeoutMs) and
    describes it, without reaping it, so that whoever reaps it still can. A helper still
    running at the end of the wait has stopped answering; one that is no longer ours
    (reaped by the host) has ended. Each wake-up on wakeFd is taken; once stopping is set
    the wait ends at once with an empty text (nobody wants the answer any more). */
std::string waitAndDescribeHelperEnd (pid_t child, int pidFd, int wakeFd,
                                      const std::atomic<bool>& stopping, int timeoutMs) noexcept;

} // namespace osk::web
