/*
 * Implements the length-prefixed framing. encodeHeader writes two little-endian lengths,
 * FrameDecoder::feed steps a header, JSON, body state machine over input chunks of any size, and
 * FrameWriter drains queued frames with writev. The writer keeps a byte offset into the front
 * frame, so a short write resumes mid-frame. Both sides check the same limits.
 */
#include "FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/uio.h>
#include <unistd.h>

namespace osk::web::wire
{

namespace
{
    // The value is stored little-endian whatever the host order: 0x01020304 becomes the bytes 04
    // 03 02 01.
    void putU32 (std::uint8_t* p, std::uint32_t v) noexcept
    {
        p[0] = (std::uint8_t) (v & 0xffu);
        p[1] = (std::uint8_t) ((v >> 8) & 0xffu);
        p[2] = (std::uint8_t) ((v >> 16) & 0xffu);
        p[3] = (std::uint8_t) ((v >> 24) & 0xffu);
    }

    std::uint32_t getU32 (const std::uint8_t* p) noexcept
    {
        return (std::uint32_t) p[0]
             | ((std::uint32_t) p[1] << 8)
             | ((std::uint32_t) p[2] << 16)
             | ((std::uint32_t) p[3] << 24);
    }
}

bool encodeHeader (const Frame& frame, std::uint8_t (&header)[headerBytes]) noexcept
{
    // The limits are checked before the casts below, so both lengths fit in 32 bits. On failure no
    // header byte is written.
    if (frame.json.size() > maxJsonBytes || frame.body.size() > maxBodyBytes)
        return false;

    putU32 (header, (std::uint32_t) frame.json.size());
    putU32 (header + 4, (std::uint32_t) frame.body.size());
    return true;
}

//==============================================================================
void FrameDecoder::startFrame()
{
    jsonWanted = getU32 (header);
    bodyWanted = getU32 (header + 4);
    headerFill = 0;

    if (jsonWanted > maxJsonBytes || bodyWanted > maxBodyBytes)
    {
        // Failure is permanent: feed's loop never runs again, so everything after this header is
        // ignored.
        failed = true;
        return;
    }

    // Room for typical frames up front; a header announcing more than has arrived yet is not
    // trusted with a large allocation (the bytes themselves grow the buffers).
    constexpr std::uint32_t reserveLimit = 16u * 1024u * 1024u;
    // current is reset after the previous frame was moved out. A header announcing a 500 MB body
    // reserves only 16 MiB up front.
    current = {};
    current.json.reserve (std::min (jsonWanted, reserveLimit));
    current.body.reserve (std::min (bodyWanted, reserveLimit));
    stage = Stage::json;
}

bool FrameDecoder::feed (const void* data, std::size_t size, std::deque<Frame>& out)
{
    auto* p = static_cast<const std::uint8_t*> (data);
    auto* end = p + size;

    while (! failed)
    {
        if (stage == Stage::header)
        {
            if (p == end)
                break;

            auto n = std::min ((std::size_t) (end - p), headerBytes - headerFill);
            std::memcpy (header + headerFill, p, n);
            headerFill += n;
            p += n;

            if (headerFill < headerBytes)
                break;

            startFrame();
            // This loops back even when no input is left. A frame with empty JSON and body is then
            // emitted by the two stages below without waiting for more bytes.
            continue;
        }

        if (stage == Stage::json)
        {
            // missing may be 0, in which case nothing is appended and the stage advances. n <
            // missing stops the loop only when the input ran out.
            auto missing = (std::size_t) jsonWanted - current.json.size();
            auto n = std::min ((std::size_t) (end - p), missing);
            current.json.append (reinterpret_cast<const char*> (p), n);
            p += n;

            if (n < missing)
                break;

            stage = Stage::body;
        }

        if (stage == Stage::body)
        {
            auto missing = (std::size_t) bodyWanted - current.body.size();
            auto n = std::min ((std::size_t) (end - p), missing);
            auto* bytes = reinterpret_cast<const std::byte*> (p);
            current.body.insert (current.body.end(), bytes, bytes + n);
            p += n;

            if (n < missing)
                break;

            out.push_back (std::move (current));
            current = {};
            stage = Stage::header;
        }
    }

    return ! failed;
}

//==============================================================================
bool FrameWriter::push (Frame frame)
{
    Encoded e;

    // The header is encoded before anything is queued, so an over-limit frame is dropped and the
    // queue is untouched.
    if (! encodeHeader (frame, e.header))
        return false;

    e.frame = std::move (frame);
    pending.push_back (std::move (e));
    return true;
}

FrameWriter::Result FrameWriter::writeTo (int fd)
{
    while (! pending.empty())
    {
        auto& e = pending.front();
        const auto jsonSize = e.frame.json.size();
        const auto total = headerBytes + jsonSize + e.frame.body.size();

        // Gather whatever of the three parts is still unwritten into one call.
        iovec parts[3];
        int count = 0;
        auto skip = offset;

        // skip starts at the bytes already written and is used up part by part. With offset 10, an
        // 8-byte header and 20 bytes of JSON, the header is passed over and the JSON is sent from
        // its byte 2 (18 bytes). An empty part is never added, since skip >= 0 always covers it.
        auto addPart = [&] (const void* base, std::size_t length)
        {
            if (skip >= length)
            {
                skip -= length;
                return;
            }

            parts[count].iov_base = const_cast<std::uint8_t*> (static_cast<const std::uint8_t*> (base) + skip);
            parts[count].iov_len = length - skip;
            skip = 0;
            ++count;
        };

        addPart (e.header, headerBytes);
        addPart (e.frame.json.data(), jsonSize);
        addPart (e.frame.body.data(), e.frame.body.size());

        const auto written = ::writev (fd, parts, count);

        if (written < 0)
        {
            // Nothing was written, so the same parts are rebuilt from the unchanged offset.
            if (errno == EINTR)
                continue;

            if (errno == EAGAIN || errno == EWOULDBLOCK)
                return Result::wouldBlock;

            return Result::failed;
        }

        offset += (std::size_t) written;

        // Only a fully written frame is popped. A partial write loops to send the rest of that
        // frame before any other, so frames never interleave.
        if (offset >= total)
        {
            pending.pop_front();
            offset = 0;
        }
    }

    return Result::done;
}

} // namespace osk::web::wire
