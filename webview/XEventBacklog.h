#pragma once

namespace osk::web
{

/**
    Has the X events that the framework has read from its connection but not handled yet
    handled soon, on the message thread, after the caller has returned. Does nothing (and
    asks the X server nothing) when there are none.

    The framework handles its X events in a callback that the host's main loop calls when
    its connection has new data. It also reads that connection elsewhere, from its own
    timers (whether a paint has finished, whether its window is minimised, when it frees
    its paint image); an event that arrives just then is moved into Xlib's queue, where no
    new data wakes the callback for it. An Expose stranded like that leaves the part of the
    editor the framework draws itself (the corner resizer, inside a host's window) as the
    window that covered it left it, until the pointer or anything else sends new data.

    Cheap enough for a timer that already runs: it only looks at Xlib's queue length.
*/
void handleXEventBacklogSoon();

} // namespace osk::web
