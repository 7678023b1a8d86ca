// When a page that dies is started again, and when the editor stops trying: the times of
// the deaths, in milliseconds, against the decisions they get.

#include "ui/PageRestartPolicy.h"

#include <gtest/gtest.h>

#include <vector>

using osk::ui::PageRestartPolicy;

// Each case feeds one fresh policy its deaths in order and expects one decision per death. The
// cases show a sliding window shorter than 60000 ms. In "the window slides", the death at 61000
// has only 30000 and 59999 inside the window, so it restarts; at 65000 there are three, so it does
// not. The first refusal is final, even after long gaps or a clock that steps back.
TEST (PageRestartPolicy, RestartsAtMostThreeTimesWithinAMinute)
{
    struct Case
    {
        const char* what;
        std::vector<double> deaths;
        std::vector<bool> restarts;
    };

    const Case cases[] = {
        { "one death",                         { 0 },                                   { true } },
        { "dies at every start",               { 0, 300, 600, 900 },                    { true, true, true, false } },
        { "given up stays given up",           { 0, 300, 600, 900, 500000, 900000 },    { true, true, true, false, false, false } },
        { "fourth just inside the minute",     { 0, 20000, 40000, 59999 },              { true, true, true, false } },
        { "fourth a minute after the first",   { 0, 20000, 40000, 60000 },              { true, true, true, true } },
        { "the window slides",                 { 0, 30000, 59999, 61000, 65000 },       { true, true, true, true, false } },
        { "rare deaths go on restarting",      { 0, 25000, 50000, 75000, 100000, 125000, 150000, 175000 },
                                               { true, true, true, true, true, true, true, true } },
        { "a burst after a quiet hour",        { 0, 1000, 3600000, 3600500, 3601000, 3601500 },
                                               { true, true, true, true, true, false } },
        { "all at the same moment",            { 5, 5, 5, 5 },                          { true, true, true, false } },
        { "a clock that steps back",           { 10000, 9000, 8000, 7000 },             { true, true, true, false } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A case with lists of different lengths would read restarts past its end.
        ASSERT_EQ (c.deaths.size(), c.restarts.size());

        PageRestartPolicy policy;

        for (size_t i = 0; i < c.deaths.size(); ++i)
        {
            EXPECT_EQ (policy.shouldRestart (c.deaths[i]), c.restarts[i]) << "death " << i << " at " << c.deaths[i] << " ms";
            // After each death, hasGivenUp reports the opposite of the decision just made, so it
            // turns true at the first refusal and stays true.
            EXPECT_EQ (policy.hasGivenUp(), ! c.restarts[i]) << "death " << i;
        }
    }
}

TEST (PageRestartPolicy, EachPolicyStartsFromZero)
{
    PageRestartPolicy first;
    for (double t : { 0.0, 1.0, 2.0, 3.0 })
        first.shouldRestart (t);
    ASSERT_TRUE (first.hasGivenUp());

    // A new editor's policy, at the same moment.
    PageRestartPolicy second;
    // The first policy's refusals do not reach a second policy created at the same moment.
    EXPECT_FALSE (second.hasGivenUp());
    EXPECT_TRUE (second.shouldRestart (4.0));
}
