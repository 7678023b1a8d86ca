// Opening and closing the editor again and again leaves nothing behind: no helper or
// WebKit process, no descriptor.

#include "EditorRig.h"
#include "tests/webview/ProcessProbe.h"

#include <algorithm>
#include <set>

#include <unistd.h>

using namespace uitest;

TEST (EditorCycles, ThirtyOpeningsLeaveNoProcessAndNoDescriptor)
{
    EditorRig rig;
    std::set<pid_t> browserProcesses;

    const auto cycle = [&] (bool waitForThePage)
    {
        rig.open();
        ASSERT_GT (rig.browser()->getBrowserProcessId(), 0);

        if (waitForThePage)
        {
            ASSERT_TRUE (EditorRig::waitUntil ([&] { return rig.tryPage ("document.readyState").toString() == "complete"; }));
        }

        browserProcesses.insert ((pid_t) rig.browser()->getBrowserProcessId());
        for (auto pid : webtest::descendantsOf (::getpid()))
            browserProcesses.insert (pid);

        rig.close();
    };

    // The first opening sets up what the framework keeps for the process's life (its X
    // connection, the message loop's descriptors).
    cycle (true);
    EditorRig::waitUntil ([] { return webtest::descendantsOf (::getpid()).empty(); });
    const auto descriptorsBefore = webtest::openDescriptors();

    for (int i = 0; i < 30; ++i)
    {
        SCOPED_TRACE (i);
        // Every third editor is closed before its page has loaded.
        cycle (i % 3 != 2);
    }

    // The helpers are reaped after their editor closes (by a thread of their own, so that
    // closing never waits); WebKit's own processes notice that their helper has gone and
    // end by themselves. In the end not even a zombie is left.
    EXPECT_TRUE (EditorRig::waitUntil ([&]
    {
        return std::none_of (browserProcesses.begin(), browserProcesses.end(),
                             [] (pid_t p) { return webtest::processIsAlive (p); });
    }));
    EXPECT_TRUE (EditorRig::waitUntil ([] { return webtest::descendantsOf (::getpid()).empty(); }, 10000))
        << webtest::descendantsOf (::getpid()).size() << " processes left";
    EXPECT_GT (browserProcesses.size(), 31u * 2);

    // Descriptors closed from queued work need one turn of the message loop.
    EXPECT_TRUE (EditorRig::waitUntil ([&] { return webtest::openDescriptors() == descriptorsBefore; }, 10000))
        << webtest::openDescriptors().size() << " descriptors open, " << descriptorsBefore.size() << " before";
}
