/*
 * Moves frames between the helper and the component over two nonblocking pipes under the GLib main
 * loop. A read watch added at construction drains the input through the decoder and hands each
 * complete frame to onFrame; send queues frames in the writer and writes what fits, adding a write
 * watch only while the pipe is full. A watch id of zero means no watch is pending.
 */
#include "HelperChannel.h"

#include <glib-unix.h>

#include <cerrno>
#include <deque>
#include <vector>

#include <unistd.h>

namespace osk::web::helper
{

HelperChannel::HelperChannel (int in, int out,
                              std::function<void (wire::Frame&&)> frameHandler,
                              std::function<void()> closedHandler)
    : inputFd (in), outputFd (out),
      onFrame (std::move (frameHandler)), onClosed (std::move (closedHandler))
{
    readWatch = g_unix_fd_add (inputFd, (GIOCondition) (G_IO_IN | G_IO_HUP | G_IO_ERR), readableCallback, this);
}

HelperChannel::~HelperChannel()
{
    if (readWatch != 0)  g_source_remove (readWatch);
    if (writeWatch != 0) g_source_remove (writeWatch);
}

gboolean HelperChannel::readableCallback (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<HelperChannel*> (self);

    if (channel.readAvailable())
        return G_SOURCE_CONTINUE;

    // Zeroed before close: returning G_SOURCE_REMOVE removes the source, so the destructor must
    // not remove it a second time.
    channel.readWatch = 0;
    channel.close();
    return G_SOURCE_REMOVE;
}

gboolean HelperChannel::writableCallback (gint, GIOCondition, gpointer self)
{
    auto& channel = *static_cast<HelperChannel*> (self);
    // The watch is one-shot, cleared first so flush can add a new one if the pipe fills again.
    channel.writeWatch = 0;
    channel.flush();
    return G_SOURCE_REMOVE;
}

bool HelperChannel::readAvailable()
{
    static thread_local std::vector<std::uint8_t> buffer (256 * 1024);
    std::deque<wire::Frame> frames;

    for (;;)
    {
        const auto n = ::read (inputFd, buffer.data(), buffer.size());

        if (n > 0)
        {
            if (! decoder.feed (buffer.data(), (std::size_t) n, frames))
                return false;

            // Dispatch as frames complete; a handler may close the channel.
            while (! frames.empty() && ! closed)
            {
                auto frame = std::move (frames.front());
                frames.pop_front();
                onFrame (std::move (frame));
            }

            if (closed)
                return false;

            // A short read means the pipe is drained for now; a full buffer may have more behind
            // it, so reading goes on.
            if ((std::size_t) n < buffer.size())
                return true;

            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return true;

        return false;   // end of file: the component has let go of us
    }
}

void HelperChannel::send (wire::Frame frame)
{
    if (closed)
        return;

    writer.push (std::move (frame));
    flush();
}

void HelperChannel::flush()
{
    // A pending write watch means the pipe was full, so writing now would only block; the callback
    // flushes instead.
    if (closed || writeWatch != 0)
        return;

    switch (writer.writeTo (outputFd))
    {
        case wire::FrameWriter::Result::done:
            break;

        case wire::FrameWriter::Result::wouldBlock:
            writeWatch = g_unix_fd_add (outputFd, (GIOCondition) (G_IO_OUT | G_IO_HUP | G_IO_ERR), writableCallback, this);
            break;

        case wire::FrameWriter::Result::failed:
            close();
            break;
    }
}

void HelperChannel::close()
{
    if (closed)
        return;

    // Set before onClosed runs, so a handler that calls send or close again returns at once.
    closed = true;
    writer.clear();

    if (onClosed)
        onClosed();
}

} // namespace osk::web::helper
