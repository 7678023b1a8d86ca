#pragma once

#include "../FrameCodec.h"

#include <glib.h>

#include <functional>

namespace osk::web::helper
{

/**
    The helper's end of the two pipes, driven by the GLib main loop: frames from the
    component are read without blocking as they arrive; frames to it are queued and
    written whenever the pipe has room, so a slow reader never stalls WebKit.
*/
class HelperChannel
{
public:
    /** onFrame runs for each complete incoming frame; onClosed once, when either pipe ends
        (the component closed it or went away) or the incoming stream is corrupt. */
    HelperChannel (int inputFd, int outputFd,
                   std::function<void (wire::Frame&&)> onFrame,
                   std::function<void()> onClosed);
    ~HelperChannel();

    HelperChannel (const HelperChannel&) = delete;
    HelperChannel& operator= (const HelperChannel&) = delete;

    void send (wire::Frame frame);

    /** Sends a frame with only JSON text. */
    void sendJson (std::string json)     { send ({ std::move (json), {} }); }

private:
    static gboolean readableCallback (gint fd, GIOCondition condition, gpointer self);
    static gboolean writableCallback (gint fd, GIOCondition condition, gpointer self);

    bool readAvailable();
    void flush();
    void close();

    int inputFd, outputFd;
    std::function<void (wire::Frame&&)> onFrame;
    std::function<void()> onClosed;
    wire::FrameDecoder decoder;
    wire::FrameWriter writer;
    guint readWatch = 0, writeWatch = 0;
    bool closed = false;
};

} // namespace osk::web::helper
