// A write the disk refuses: the error once, the file cut back to its last
// whole frame and still complete for the readers, later writes refused.
// Frames are written on the file's writer thread: the frame the disk
// refuses is taken, and the frames handed in after the failure are refused.
#include "tests/platform/avifile/avi_service_fixture.h"
#include "tests/platform/avifile/said_lines.h"
#include "tests/support/file_size_limit_child.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Fails the write of frame `g_failAt`: at once with `g_errno`, or after
// writing part of it, as a disk that fills up mid-frame does.
int g_failAt = 0;
int g_errno = 0;
bool g_partFirst = false;
int g_frameWrites = 0;
bool g_failing = false;

ssize_t FailingWrite(int fd, const iovec* pieces, int count, off_t offset)
{
    bool frame = count >= 2 && pieces[0].iov_len == 8 && std::memcmp(pieces[0].iov_base, "00db", 4) == 0;
    if (frame && g_frameWrites++ == g_failAt)
        g_failing = true;
    if (!g_failing)
        return ::pwritev(fd, pieces, count, offset);
    if (g_partFirst) {
        g_partFirst = false;
        iovec part[2] = {pieces[0], {pieces[1].iov_base, 1000}};
        return ::pwritev(fd, part, 2, offset);
    }
    errno = g_errno;
    return -1;
}

off_t FileSize(const std::string& file)
{
    struct stat st{};
    return ::stat(file.c_str(), &st) == 0 ? st.st_size : -1;
}

} // namespace

TEST_F(AviServiceTest, RefusedWriteKeepsEveryEarlierFrameReadable)
{
    struct Case {
        const char* what;
        int errorNumber;
        bool partFirst;
        std::uint64_t limit;
        int failAt;
        const char* said; // after the file's path
    };
    const Case cases[] = {
        {"disk full", ENOSPC, false, 0, 3,
            ": No space left on device; the recording stops, the file keeps its first 3 frames"},
        {"I-O error after part of the frame", EIO, true, 0, 2,
            ": Input/output error; the recording stops, the file keeps its first 2 frames"},
        {"disk full in an AVIX segment", ENOSPC, true, 1000000, 6,
            ": No space left on device; the recording stops, the file keeps its first 6 frames"},
        {"disk full on the first frame", ENOSPC, false, 0, 0,
            ": No space left on device; the recording stops, the file keeps no frame"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        avi::SetSegmentLimit(c.limit);
        g_failAt = c.failAt;
        g_errno = c.errorNumber;
        g_partFirst = c.partFirst;
        g_frameWrites = 0;
        g_failing = false;
        std::string file = path(std::string(c.what) + ".avi");
        SaidLines said;
        ServiceRecording rec;
        avi::SetWriteFunction(FailingWrite);
        ASSERT_EQ(rec.open(file), 0);
        for (int i = 0; i < c.failAt; ++i)
            ASSERT_EQ(rec.writeFrame(), 0);
        rec.drain();
        off_t before = FileSize(file);
        EXPECT_EQ(rec.writeFrame(), 0) << "taken, refused by the disk on the writer thread";
        rec.drain();
        EXPECT_EQ(FileSize(file), before) << "the partial frame is cut off";
        EXPECT_EQ(rec.writeFrame(), AVIERR_FILEWRITE) << "later frames are refused";
        EXPECT_EQ(FileSize(file), before);
        g_failing = false; // the disk has room again when the file is closed
        rec.release();
        avi::SetWriteFunction(nullptr);
        EXPECT_EQ(said.take(), std::vector<std::string>{"orvika: cannot write to " + file + c.said})
            << "said once, for the first refused write only";

        if (c.failAt == 0) {
            EXPECT_EQ(avitest::Probe(file).status, 0);
            continue;
        }
        avitest::ExpectEveryReaderCounts(file, c.failAt);
        expectDecodedFrames(file, c.failAt);
    }
}

// The real file-size limit, in a child: SIGXFSZ ignored, the write fails
// with EFBIG, and the file cannot grow even for its closing indexes.
TEST_F(AviServiceTest, FileSizeLimitEndsTheRecordingWithReadableFrames)
{
    std::string file = path("limited.avi");
    struct Report {
        int written = -1;
        HRESULT codes[3] = {-1, -1, -1};
    };
    const auto child = RunWithFileSizeLimit(2500000, [&] { // some ten frames
        Report r;
        ServiceRecording rec;
        r.codes[0] = rec.open(file);
        r.codes[1] = 0;
        // Each frame is written before the next is handed in, so the frame
        // the disk refuses is the last one taken.
        int taken = 0;
        while (taken < 100 && (r.codes[1] = rec.writeFrame()) == 0) {
            rec.drain();
            ++taken;
        }
        r.written = taken - 1;
        r.codes[2] = rec.writeFrame();
        rec.release();
        return r;
    });
    ASSERT_TRUE(child.reported);
    ASSERT_TRUE(child.ExitedCleanly()) << "wait status " << child.status;
    const HRESULT* codes = child.report.codes;
    const int written = child.report.written;

    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], AVIERR_FILEWRITE);
    EXPECT_EQ(codes[2], AVIERR_FILEWRITE);
    EXPECT_GE(written, 8);
    EXPECT_LE(written, 11);
    EXPECT_LE(FileSize(file), 2500000);
    avitest::ExpectEveryReaderCounts(file, written);
    expectDecodedFrames(file, written);
}

namespace {

// A disk that fills at byte `g_capacity` of the file: writes reaching past
// it stop there, and then fail with ENOSPC.
std::uint64_t g_capacity = 0;
bool g_roomAgain = false; // set before the file's finish is queued

ssize_t FillingDiskWrite(int fd, const iovec* pieces, int count, off_t offset)
{
    if (g_roomAgain)
        return ::pwritev(fd, pieces, count, offset);
    std::uint64_t room = g_capacity > std::uint64_t(offset) ? g_capacity - std::uint64_t(offset) : 0;
    iovec fitting[8];
    int n = 0;
    for (int i = 0; i < count && n < 8 && room > 0; ++i, ++n) {
        fitting[n] = {pieces[i].iov_base, std::min<std::size_t>(pieces[i].iov_len, room)};
        room -= fitting[n].iov_len;
    }
    if (n == 0) {
        errno = ENOSPC;
        return -1;
    }
    return ::pwritev(fd, fitting, n, offset);
}

// RIFF chunks tile the file; the movi list holds only frames and their
// index; idx1, if there, once and after it; every reader sees four frames.
void expectFourFramesInOneWellFormedRiff(const std::string& file)
{
    std::vector<std::uint8_t> d = avitest::ReadFile(file);
    auto top = avitest::WalkChunks(d, 0, d.size());
    ASSERT_FALSE(top.empty());
    std::uint64_t tiled = 0;
    for (const avitest::Chunk& riff : top) {
        EXPECT_EQ(riff.code, "RIFF");
        tiled += 8 + riff.size;
    }
    EXPECT_EQ(tiled, d.size());
    const avitest::Chunk* movi = top[0].find("LIST:movi");
    ASSERT_NE(movi, nullptr);
    EXPECT_EQ(movi->count("00db"), 4);
    EXPECT_EQ(movi->count("00db") + movi->count("ix00"), int(movi->children.size()));
    EXPECT_LE(top[0].count("idx1"), 1);
    avitest::ProbeResult p = avitest::Probe(file);
    EXPECT_EQ(p.status, 0) << p.errors;
    EXPECT_EQ(p.stream["nb_frames"], "4");
    EXPECT_EQ(p.stream["nb_read_frames"], "4");
    auto buffers = avitest::GstBufferSizes(file);
    ASSERT_TRUE(buffers.has_value());
    EXPECT_EQ(buffers->size(), 4u);
}

} // namespace

// The disk fills while the first RIFF is closed and the next one begun:
// before idx1, inside it, after it, inside the AVIX header and inside its
// index. The file is released with the disk still full, or with room again.
TEST_F(AviServiceTest, DiskFillingAroundANewSegmentKeepsTheWholeFrames)
{
    avi::SetSegmentLimit(1000000); // the fifth frame starts the second segment
    ServiceRecording reference;
    ASSERT_EQ(reference.open(path("reference.avi")), 0);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(reference.writeFrame(), 0);
    reference.drain();
    const std::uint64_t fourFrames = std::uint64_t(FileSize(path("reference.avi")));
    reference.release();
    const std::uint64_t idx1 = 8 + 4 * 16, avixHeader = 24;

    for (bool roomAtRelease : {false, true}) {
        for (std::uint64_t extra : {std::uint64_t(0), std::uint64_t(40), idx1, idx1 + 10, idx1 + avixHeader,
                 idx1 + avixHeader + 20}) {
            SCOPED_TRACE("disk full " + std::to_string(extra) + " bytes after four frames"
                + (roomAtRelease ? ", room again at release" : ""));
            std::string file = path("full-" + std::to_string(extra) + "-" + std::to_string(roomAtRelease) + ".avi");
            g_capacity = fourFrames + extra;
            g_roomAgain = false;
            avi::SetWriteFunction(FillingDiskWrite);
            ServiceRecording rec;
            ASSERT_EQ(rec.open(file), 0);
            for (int i = 0; i < 4; ++i)
                ASSERT_EQ(rec.writeFrame(), 0);
            ASSERT_EQ(rec.writeFrame(), 0);
            rec.drain();
            EXPECT_EQ(rec.writeFrame(), AVIERR_FILEWRITE);
            EXPECT_LE(std::uint64_t(FileSize(file)), g_capacity);
            g_roomAgain = roomAtRelease;
            rec.release();
            avi::SetWriteFunction(nullptr);
            expectFourFramesInOneWellFormedRiff(file);
        }
    }
}
