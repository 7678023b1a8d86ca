#pragma once

#include <array>
#include <cstddef>

namespace osk::ui
{

// Decides whether a page whose process has died is started again. A page that keeps dying
// (a broken graphics driver, a missing library) would otherwise make the editor start a
// new helper and web process every few hundred milliseconds for as long as it is open.
//
// At most maxRestarts restarts fall within any windowMs; the death after those ends the
// restarts for good, because whatever kills the page would kill the next one too. One
// policy belongs to one editor, so a new editor tries again from zero.
//
// The caller tells the time (milliseconds on a clock that does not jump), which keeps the
// policy free of any clock of its own.
class PageRestartPolicy
{
public:
    static constexpr std::size_t maxRestarts = 3;
    static constexpr double windowMs = 60000.0;

    // Called once for each death of the page, at nowMs: true when the page is to be
    // started again (the restart counts from then on), false once the restarts are over.
    bool shouldRestart (double nowMs) noexcept
    {
        if (givenUp)
            return false;

        std::size_t recent = 0;

        for (std::size_t i = 0; i < count; ++i)
            if (nowMs - restarts[i] < windowMs)
                ++recent;

        if (recent >= maxRestarts)
        {
            givenUp = true;
            return false;
        }

        // The oldest restart makes way: with maxRestarts of them inside the window, the
        // next death gives up, and a restart outside it no longer counts.
        if (count == maxRestarts)
        {
            for (std::size_t i = 1; i < count; ++i)
                restarts[i - 1] = restarts[i];

            --count;
        }

        restarts[count++] = nowMs;
        return true;
    }

    bool hasGivenUp() const noexcept    { return givenUp; }

private:
    std::array<double, maxRestarts> restarts {};
    std::size_t count = 0;
    bool givenUp = false;
};

} // namespace osk::ui
