#pragma once

#include <juce_events/juce_events.h>

#include <cerrno>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/eventfd.h>
#include <unistd.h>

namespace osk::web
{

/**
    Carries items from any thread to the message thread, in the order they were posted.

    The message thread takes them in slices (at most maxItemsPerSlice, and no longer
    than maxSliceMilliseconds, per turn), so a burst of thousands of page events is
    interleaved with everything else the message thread does (window events, painting,
    timers) instead of freezing it.

    The turns come from an eventfd registered with the framework's Linux event loop (which
    a VST3 host drives through its own run loop). Each registered descriptor gets one call
    per round of that loop. The framework's posted-message queue would not do: it runs
    every message posted while it drains, so a pump that re-posts itself would hold the
    thread until the whole burst is through.

    The handler may destroy the pump's owner, and with it the pump: delivery stops at
    once and nothing of the destroyed pump is touched afterwards.
*/
template <typename Item>
class MessagePump
{
public:
    using Handler = std::function<void (Item&&)>;

    explicit MessagePump (Handler h, int maxItemsPerSlice = 64, double maxSliceMilliseconds = 4.0)
        : handler (std::make_shared<Handler> (std::move (h))),
          maxItems (maxItemsPerSlice),
          maxMilliseconds (maxSliceMilliseconds),
          wakeFd (::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK))
    {
        if (wakeFd >= 0)
            juce::LinuxEventLoop::registerFdCallback (wakeFd, [this] (int) { deliverSlice(); });
    }

    ~MessagePump()
    {
        *alive = false;

        if (wakeFd >= 0)
        {
            juce::LinuxEventLoop::unregisterFdCallback (wakeFd);
            ::close (wakeFd);
        }
    }

    MessagePump (const MessagePump&) = delete;
    MessagePump& operator= (const MessagePump&) = delete;

    /** Queues an item; safe from any thread. */
    void post (Item item)
    {
        {
            std::lock_guard<std::mutex> lock (queueLock);
            queue.push_back (std::move (item));
        }

        wake();
    }

    /** Drops every item not yet delivered. */
    void clear()
    {
        std::lock_guard<std::mutex> lock (queueLock);
        queue.clear();
    }

    /** Number of turns taken so far (diagnostics for tests and benchmarks). */
    int getSliceCount() const noexcept  { return slices; }

private:
    void wake() noexcept
    {
        const std::uint64_t one = 1;

        while (wakeFd >= 0 && ::write (wakeFd, &one, sizeof (one)) < 0 && errno == EINTR)
        {}
    }

    void deliverSlice()
    {
        // Cleared before taking items: a post that lands during the slice wakes us again.
        std::uint64_t counter = 0;

        while (::read (wakeFd, &counter, sizeof (counter)) < 0 && errno == EINTR)
        {}

        // Both survive this pump if the handler deletes it.
        const auto stillAlive = alive;
        const auto deliver = handler;
        const auto start = juce::Time::getMillisecondCounterHiRes();
        ++slices;

        for (int delivered = 0;; ++delivered)
        {
            Item item;

            {
                std::lock_guard<std::mutex> lock (queueLock);

                if (queue.empty())
                    return;

                if (delivered >= maxItems || juce::Time::getMillisecondCounterHiRes() - start > maxMilliseconds)
                {
                    wake();   // the rest on the next turn, after whatever else is waiting
                    return;
                }

                item = std::move (queue.front());
                queue.pop_front();
            }

            (*deliver) (std::move (item));

            if (! *stillAlive)
                return;
        }
    }

    std::shared_ptr<Handler> handler;
    const int maxItems;
    const double maxMilliseconds;
    const int wakeFd;
    std::mutex queueLock;
    std::deque<Item> queue;   // guarded by queueLock
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    int slices = 0;
};

} // namespace osk::web
