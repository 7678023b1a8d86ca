#pragma once

// The wire format between the web view component and its helper program.
// This file is plain C++17 with no framework types, because the helper program
// (which must not link the plug-in's framework) is built from it too.
//
// Every message is one frame:
//
//     u32 little-endian  jsonLength
//     u32 little-endian  bodyLength
//     jsonLength bytes   UTF-8 JSON text (always an object with a "type" field)
//     bodyLength bytes   opaque binary body (usually empty)
//
// Resource bytes travel in the binary body rather than base64 inside the JSON, so a
// multi-megabyte script or font crosses the pipe with no encoding work and no
// escaping, and the JSON stays small enough to parse cheaply.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

namespace osk::web::wire
{

/** One decoded or to-be-encoded message. */
struct Frame
{
    std::string json;
    std::vector<std::byte> body;
};

/** Upper limits; a header announcing more than this is treated as a corrupt stream. */
constexpr std::uint32_t maxJsonBytes = 64u * 1024u * 1024u;
constexpr std::uint32_t maxBodyBytes = 1024u * 1024u * 1024u;
constexpr std::size_t headerBytes = 8;

/** Writes the 8-byte header for a frame; false when the frame is over the limits. */
bool encodeHeader (const Frame& frame, std::uint8_t (&header)[headerBytes]) noexcept;

/**
    Turns a byte stream into frames. Bytes may arrive in pieces of any size (a read
    that stops in the middle of a header or a payload resumes with the next piece).
    Once a header over the limits has been seen the decoder stays failed and
    ignores further input: the stream can no longer be trusted.
*/
class FrameDecoder
{
public:
    /** Consumes size bytes; complete frames are appended to out. Returns false once failed. */
    bool feed (const void* data, std::size_t size, std::deque<Frame>& out);

    bool hasFailed() const noexcept          { return failed; }

    /** True when no frame is partly received (a clean place for the stream to end). */
    bool isAtFrameBoundary() const noexcept  { return stage == Stage::header && headerFill == 0; }

private:
    enum class Stage { header, json, body };

    void startFrame();

    Stage stage = Stage::header;
    std::uint8_t header[headerBytes] {};
    std::size_t headerFill = 0;
    std::uint32_t jsonWanted = 0, bodyWanted = 0;
    Frame current;
    bool failed = false;
};

/**
    A queue of frames waiting to be written to a non-blocking file descriptor.
    Writes resume where a short write left off; frames are never interleaved.
*/
class FrameWriter
{
public:
    /** Queues a frame; false (and nothing queued) when it is over the limits. */
    bool push (Frame frame);

    bool isEmpty() const noexcept    { return pending.empty(); }
    std::size_t size() const noexcept { return pending.size(); }

    enum class Result { done, wouldBlock, failed };

    /** Writes as much as the descriptor takes. Retries EINTR; never raises SIGPIPE itself. */
    Result writeTo (int fd);

    void clear() noexcept            { pending.clear(); offset = 0; }

private:
    struct Encoded
    {
        std::uint8_t header[headerBytes];
        Frame frame;
    };

    std::deque<Encoded> pending;
    std::size_t offset = 0;   // bytes of pending.front() already written
};

} // namespace osk::web::wire
