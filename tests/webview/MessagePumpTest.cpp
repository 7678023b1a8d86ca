/*
 * Tests MessagePump<int>, which takes values posted from any thread and hands each one to a
 * handler on the JUCE message thread. Each test posts values and then runs the dispatch loop
 * itself through runMessageLoopUntil until a condition holds or 20 seconds pass. The tests check
 * delivery order and thread, the slicing of a burst (the second constructor argument, 64, taken as
 * the slice size), a handler that destroys its own pump, and that destruction or clear() drops
 * values not yet delivered. drainMessageQueue proves nothing more arrives: it queues a marker
 * behind everything already posted and waits for it.
 */
#include "webview/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using osk::web::MessagePump;

namespace
{
    template <typename Predicate>
    bool runMessageLoopUntil (Predicate done, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > end)
                return false;

            // Dispatches for 5 ms between checks, so done() is asked about every 5 ms. The
            // deadline is only checked after done() has failed.
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }

        return true;
    }
}

TEST (MessagePump, DeliversOnTheMessageThreadInPostingOrder)
{
    std::vector<int> delivered;
    bool allOnMessageThread = true;

    MessagePump<int> pump ([&] (int&& v)
    {
        allOnMessageThread = allOnMessageThread && juce::MessageManager::getInstance()->isThisTheMessageThread();
        delivered.push_back (v);
    });

    std::thread producer ([&] { for (int i = 0; i < 10000; ++i) pump.post (i); });
    // Joining before the loop runs queues all 10000 posts before any delivery, so order is checked
    // against a full queue.
    producer.join();

    ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered.size() == 10000; }));
    EXPECT_TRUE (allOnMessageThread);

    for (int i = 0; i < 10000; ++i)
        ASSERT_EQ (delivered[(size_t) i], i);
}

// A burst is delivered in slices, so other messages of the host get their turn.
TEST (MessagePump, ABurstLeavesRoomForOtherMessages)
{
    int delivered = 0;
    int deliveredWhenOtherMessageRan = -1;

    MessagePump<int> pump ([&] (int&&)
    {
        if (delivered++ == 0)
            juce::MessageManager::callAsync ([&] { deliveredWhenOtherMessageRan = delivered; });
    }, 64);

    for (int i = 0; i < 10000; ++i)
        pump.post (i);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return delivered == 10000; }));
    EXPECT_GE (deliveredWhenOtherMessageRan, 1);
    // With slices of 64, the message queued at the first delivery should run after the rest of
    // that slice and at most one more, so no more than 128 values are delivered by then.
    EXPECT_LE (deliveredWhenOtherMessageRan, 2 * 64);   // within the next round of the event loop
    // 10000 values in slices of 64 need at least 10000 / 64 = 156 slices.
    EXPECT_GE (pump.getSliceCount(), 10000 / 64);
}

namespace
{
    // Everything posted before this call has been dispatched once it returns.
    void drainMessageQueue()
    {
        bool reached = false;
        juce::MessageManager::callAsync ([&] { reached = true; });
        ASSERT_TRUE (runMessageLoopUntil ([&] { return reached; }));
    }
}

TEST (MessagePump, AHandlerMayDestroyThePump)
{
    int delivered = 0;
    std::unique_ptr<MessagePump<int>> pump;
    pump = std::make_unique<MessagePump<int>> ([&] (int&&)
    {
        if (++delivered == 3)
            pump.reset();
    });

    for (int i = 0; i < 100; ++i)
        pump->post (i);

    ASSERT_TRUE (runMessageLoopUntil ([&] { return pump == nullptr; }));
    // Values 4 to 99 are still queued when the pump is reset; draining runs anything left, so a
    // late delivery would push the count past 3.
    drainMessageQueue();
    EXPECT_EQ (delivered, 3);
}

TEST (MessagePump, NothingIsDeliveredAfterDestructionOrClear)
{
    int delivered = 0;

    {
        MessagePump<int> pump ([&] (int&&) { ++delivered; });
        pump.post (1);
        pump.post (2);
    }

    MessagePump<int> cleared ([&] (int&&) { ++delivered; });
    cleared.post (3);
    // Value 3 is already posted, so clear() must drop queued values, not just stop new posts.
    cleared.clear();

    drainMessageQueue();
    EXPECT_EQ (delivered, 0);
}
