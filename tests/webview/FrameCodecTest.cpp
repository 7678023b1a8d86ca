/*
 * Tests the wire framing. encodeHeader writes a fixed header of headerBytes bytes carrying the
 * JSON and body lengths. FrameDecoder.feed accepts bytes in any chunking and appends each complete
 * Frame to a deque. FrameWriter queues frames with push and drains them into a non-blocking
 * descriptor with writeTo. The decoder reports isAtFrameBoundary when no partial frame is held,
 * and hasFailed once a length exceeds the limits, after which every feed returns false. Streams
 * built by encode are fed back through the decoder and compared frame by frame.
 */
#include "webview/FrameCodec.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

using namespace osk::web::wire;

namespace
{
    // Lays out each frame as header, then JSON text, then body, back to back, which is the stream
    // the decoder must parse. A header that fails to encode is reported, but its bytes are still
    // appended.
    std::vector<std::uint8_t> encode (const std::vector<Frame>& frames)
    {
        std::vector<std::uint8_t> bytes;

        for (auto& f : frames)
        {
            std::uint8_t header[headerBytes];
            EXPECT_TRUE (encodeHeader (f, header));
            bytes.insert (bytes.end(), header, header + headerBytes);
            bytes.insert (bytes.end(), f.json.begin(), f.json.end());
            auto* body = reinterpret_cast<const std::uint8_t*> (f.body.data());
            bytes.insert (bytes.end(), body, body + f.body.size());
        }

        return bytes;
    }

    std::vector<std::byte> patternBytes (std::size_t size, unsigned seed)
    {
        std::vector<std::byte> v (size);
        // Seeded generator, so a given seed yields the same bytes on every run and a mismatch can
        // be reproduced.
        std::mt19937 rng (seed);

        for (auto& b : v)
            b = (std::byte) (rng() & 0xff);

        return v;
    }

    void expectSame (const std::vector<Frame>& expected, const std::deque<Frame>& actual)
    {
        ASSERT_EQ (expected.size(), actual.size());

        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ (expected[i].json, actual[i].json) << "frame " << i;
            EXPECT_TRUE (expected[i].body == actual[i].body) << "frame " << i;
        }
    }

    // Picked to reach the edge cases: an empty JSON text, a body of 3 MiB + 17 bytes far larger
    // than any read chunk or the pipe, a 70000-byte JSON text just over a 65536-byte chunk, a
    // one-byte body, and JSON holding escaped quotes.
    std::vector<Frame> sampleFrames()
    {
        return {
            { R"({"type":"ready"})", {} },
            { "", {} },
            { R"({"type":"resource","id":7})", patternBytes (3 * 1024 * 1024 + 17, 1) },
            { std::string (70000, 'x'), patternBytes (1, 2) },
            { R"({"type":"event","json":"{\"name\":\"a\"}"})", {} },
        };
    }
}

// Reads must resume wherever a read stopped: inside a header, a JSON text or a body.
TEST (FrameDecoder, ReassemblesFramesWhateverTheChunking)
{
    const auto frames = sampleFrames();
    const auto bytes = encode (frames);

    const std::vector<std::pair<const char*, std::vector<std::size_t>>> chunkings = {
        { "all at once",   { bytes.size() } },
        { "one byte each", { 1 } },
        { "seven bytes",   { 7 } },
        { "pipe sized",    { 65536 } },
        { "irregular",     { 3, 5, 8, 13, 4096, 1, 100000, 2 } },
    };

    for (auto& [name, sizes] : chunkings)
    {
        FrameDecoder decoder;
        std::deque<Frame> out;
        std::size_t pos = 0, step = 0;

        // Byte-at-a-time over megabytes is slow; skip the big frame for that case only.
        if (sizes.size() == 1 && sizes[0] == 1)
        {
            const auto small = encode ({ frames[0], frames[1], frames[4] });

            for (auto b : small)
                ASSERT_TRUE (decoder.feed (&b, 1, out));

            expectSame ({ frames[0], frames[1], frames[4] }, out);
            EXPECT_TRUE (decoder.isAtFrameBoundary());
            continue;
        }

        while (pos < bytes.size())
        {
            // Chunk sizes cycle through the list by step modulo its length, and the last chunk is
            // clipped to the bytes left. For example, under irregular the 100000-byte step cuts
            // the large body midway.
            const auto n = std::min (sizes[step++ % sizes.size()], bytes.size() - pos);
            ASSERT_TRUE (decoder.feed (bytes.data() + pos, n, out)) << name;
            pos += n;
        }

        SCOPED_TRACE (name);
        expectSame (frames, out);
        EXPECT_TRUE (decoder.isAtFrameBoundary());
    }
}

TEST (FrameDecoder, EverySplitPointOfASmallStreamGivesTheSameFrames)
{
    const std::vector<Frame> frames = { { R"({"a":1})", patternBytes (5, 3) }, { R"({"b":"é"})", {} } };
    const auto bytes = encode (frames);

    for (std::size_t split = 0; split <= bytes.size(); ++split)
    {
        FrameDecoder decoder;
        std::deque<Frame> out;
        decoder.feed (bytes.data(), split, out);
        // The first frame is its 8-byte header, the 7 bytes of {"a":1} and a 5-byte body, so it
        // ends at 20. Only there, at 0 and at the end is no partial frame held.
        EXPECT_EQ (decoder.isAtFrameBoundary(), split == 0 || split == 8 + 7 + 5 || split == bytes.size()) << split;
        decoder.feed (bytes.data() + split, bytes.size() - split, out);
        expectSame (frames, out);
    }
}

TEST (FrameDecoder, AnImpossibleLengthFailsTheStreamForGood)
{
    // Going by the notes, the first four bytes are the JSON length and the last four the body
    // length, least significant byte first, so 01 00 00 04 reads as 0x04000001, one over 64 MiB.
    const std::vector<std::pair<const char*, std::array<std::uint8_t, 8>>> headers = {
        { "json over the limit", { 0x01, 0x00, 0x00, 0x04, 0, 0, 0, 0 } },   // 64 MiB + 1
        { "body over the limit", { 0, 0, 0, 0, 0x01, 0x00, 0x00, 0x40 } },   // 1 GiB + 1
        { "all ones",            { 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff } },
    };

    for (auto& [name, header] : headers)
    {
        FrameDecoder decoder;
        std::deque<Frame> out;
        const auto valid = encode ({ { "{}", {} } });

        // Feeding a good frame first shows that the bad header alone causes the failure. It also
        // shows that frames already decoded stay in out.
        EXPECT_TRUE (decoder.feed (valid.data(), valid.size(), out)) << name;
        EXPECT_FALSE (decoder.feed (header.data(), header.size(), out)) << name;
        EXPECT_TRUE (decoder.hasFailed()) << name;

        // A valid frame afterwards is not trusted either.
        EXPECT_FALSE (decoder.feed (valid.data(), valid.size(), out)) << name;
        EXPECT_EQ (out.size(), 1u) << name;
    }
}

TEST (FrameDecoder, LengthsAtTheLimitsAreAccepted)
{
    std::uint8_t header[headerBytes];
    Frame f;
    f.body.resize (1);
    EXPECT_TRUE (encodeHeader (f, header));

    // Exactly at the limit decodes as a header (the payload is simply still to come).
    const std::uint8_t atLimit[8] = { 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00 };
    // The bytes 00 00 00 04 read as exactly 0x04000000, so the limit itself is allowed, and the
    // decoder then waits mid-frame for the JSON text.
    FrameDecoder decoder;
    std::deque<Frame> out;
    EXPECT_TRUE (decoder.feed (atLimit, sizeof (atLimit), out));
    EXPECT_FALSE (decoder.hasFailed());
    EXPECT_FALSE (decoder.isAtFrameBoundary());
}

// A writer facing a small, slow pipe: every short write must resume exactly.
TEST (FrameWriter, ResumesShortWritesOnANonBlockingPipe)
{
    int fds[2];
    // Non-blocking, so writeTo returns wouldBlock when the shrunk pipe is full instead of stalling
    // the test, and the reads below return -1 once it is empty.
    ASSERT_EQ (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK), 0);
    ::fcntl (fds[1], F_SETPIPE_SZ, 4096);

    const auto frames = sampleFrames();
    FrameWriter writer;

    for (auto& f : frames)
        ASSERT_TRUE (writer.push (f));

    FrameDecoder decoder;
    std::deque<Frame> out;
    std::vector<std::uint8_t> buffer (1000);   // drained in pieces smaller than the pipe
    int wouldBlockCount = 0;

    // Alternates one writeTo with draining everything readable, until writeTo reports done. Each
    // round frees only a few kilobytes, so the writer must resume mid-frame many times.
    for (;;)
    {
        const auto result = writer.writeTo (fds[1]);
        ASSERT_NE (result, FrameWriter::Result::failed);

        if (result == FrameWriter::Result::wouldBlock)
            ++wouldBlockCount;

        for (;;)
        {
            const auto n = ::read (fds[0], buffer.data(), buffer.size());

            if (n <= 0)
                break;

            ASSERT_TRUE (decoder.feed (buffer.data(), (std::size_t) n, out));
        }

        if (result == FrameWriter::Result::done)
            break;
    }

    // More than a hundred stalls shows the short-write path really ran, rather than one write
    // taking the whole queue.
    EXPECT_GT (wouldBlockCount, 100);
    EXPECT_TRUE (writer.isEmpty());
    expectSame (frames, out);

    ::close (fds[0]);
    ::close (fds[1]);
}

TEST (FrameWriter, AClosedReaderIsAFailureNotASignal)
{
    // With SIGPIPE ignored, writing to a pipe that has no reader fails with an error instead of
    // ending the process, which is what lets writeTo report failed. The old handler is restored at
    // the end.
    auto previous = std::signal (SIGPIPE, SIG_IGN);

    int fds[2];
    ASSERT_EQ (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK), 0);
    ::close (fds[0]);

    FrameWriter writer;
    writer.push ({ "{}", {} });
    EXPECT_EQ (writer.writeTo (fds[1]), FrameWriter::Result::failed);
    ::close (fds[1]);

    std::signal (SIGPIPE, previous);
}
