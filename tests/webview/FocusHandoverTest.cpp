/*
 * Exercises FocusHandover, which remembers the window that held the X input focus when the page
 * starts taking keys and hands the focus back when the page stops, but only while the focus is
 * still in the helper's own window. Each Focus pairs a window id with a flag that the cases set
 * only for the plug window, marking the focus as already the helper's. route decides for each key
 * whether the page gets it or it is forwarded, using the same remembered holder, so take, giveBack
 * and route all share one state.
 */
#include "webview/helper/FocusHandover.h"

#include <gtest/gtest.h>

using namespace osk::web::helper;
using Focus = FocusHandover::Focus;

namespace
{
    // Three distinct window ids, used as the host's focused window, the helper's plug window and
    // some other window; only their being different matters here.
    constexpr FocusHandover::WindowId hostFocus = 0x2a00007, plugWindow = 0x3c00003, elsewhere = 0x1e0000c;
}

TEST (FocusHandover, GivesTheFocusBackOnlyWhileItIsStillOurs)
{
    struct Case
    {
        const char* what;
        Focus before;                        // when the page starts taking keys
        bool moves;                          // the helper moves the focus into its window
        Focus atEnd;                         // when the page stops
        FocusHandover::WindowId givenTo;     // where the focus then goes (none: stays)
    };

    // The third case shows a PointerRoot holder given back as PointerRoot. The fourth shows a
    // remembered None also given back as PointerRoot, so the focus never ends up on no window at
    // all.
    const Case cases[] = {
        { "from the host's window and back",        { hostFocus, false },   true,  { plugWindow, true },  hostFocus },
        { "the user clicked elsewhere meanwhile",   { hostFocus, false },   true,  { elsewhere, false },  FocusHandover::none },
        { "under PointerRoot",                      { FocusHandover::pointerRoot, false }, true, { plugWindow, true }, FocusHandover::pointerRoot },
        { "a focus of None never comes back dead",  { FocusHandover::none, false },        true, { plugWindow, true }, FocusHandover::pointerRoot },
        { "already ours: nothing to remember",      { plugWindow, true },   false, { plugWindow, true },  FocusHandover::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FocusHandover handover;
        EXPECT_EQ (handover.take (c.before), c.moves);
        EXPECT_EQ (handover.giveBack (c.atEnd), c.givenTo);

        // Given back once: a second stop changes nothing.
        EXPECT_EQ (handover.giveBack (c.atEnd), FocusHandover::none);
        // heldBefore reports the remembered holder, and giveBack clears it whether or not it
        // handed anything back.
        EXPECT_EQ (handover.heldBefore(), FocusHandover::none);
    }
}

TEST (FocusHandover, TakingTwiceKeepsTheFirstHolder)
{
    FocusHandover handover;
    EXPECT_TRUE (handover.take ({ hostFocus, false }));
    // A second take while a holder is remembered returns false and does not record the plug window
    // over hostFocus, so giveBack below still returns hostFocus.
    EXPECT_FALSE (handover.take ({ plugWindow, true }));
    EXPECT_EQ (handover.giveBack ({ plugWindow, true }), hostFocus);

    // A page that went away forgets the holder: nothing is handed to a stale window.
    EXPECT_TRUE (handover.take ({ hostFocus, false }));
    // reset drops the remembered holder without moving any focus, so the giveBack that follows has
    // nothing to return, though the focus is still ours.
    handover.reset();
    EXPECT_EQ (handover.giveBack ({ plugWindow, true }), FocusHandover::none);
}

TEST (FocusHandover, KeysThePageDoesNotTakeGoToTheFocusWindow)
{
    struct Case
    {
        const char* what;
        bool pageTakesKeys;
        Focus now;
        FocusHandover::WindowId heldBefore;   // none: the helper holds nothing
        bool toPage;
        FocusHandover::WindowId forwardTo;
    };

    // A key is forwarded only when the page does not take keys and a real window can receive it.
    // That is the focused window if it is not ours, or else the remembered holder. With neither,
    // or under PointerRoot or None, the key stays with the page.
    const Case cases[] = {
        { "a text field has the keys",                   true,  { hostFocus, false },  FocusHandover::none, true,  FocusHandover::none },
        { "typed over the page, the host focused",       false, { hostFocus, false },  FocusHandover::none, false, hostFocus },
        { "the focus still ours: to the window before",  false, { plugWindow, true },  hostFocus,           false, hostFocus },
        { "ours with nothing to give back to",           false, { plugWindow, true },  FocusHandover::none, true,  FocusHandover::none },
        { "PointerRoot: no window to hand it to",        false, { FocusHandover::pointerRoot, false }, FocusHandover::none, true, FocusHandover::none },
        { "no focus at all",                             false, { FocusHandover::none, false },        FocusHandover::none, true, FocusHandover::none },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FocusHandover handover;
        // take is called only where a remembered holder is wanted, since a take with a foreign
        // focus is what records one.
        if (c.heldBefore != FocusHandover::none)
            handover.take ({ c.heldBefore, false });

        const auto route = handover.route (c.pageTakesKeys, c.now);
        EXPECT_EQ (route.toPage, c.toPage);
        EXPECT_EQ (route.forwardTo, c.forwardTo);
    }
}
