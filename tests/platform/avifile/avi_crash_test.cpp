// A writer killed with SIGKILL, between frames or in the middle of one,
// leaves a file whose header counts, indexes and readers all agree on the
// frames whose writes had returned: none of them is lost, and only a frame
// being written whose bytes all reached the file may be counted besides.
#include "tests/platform/avifile/avi_service_fixture.h"

#include <csignal>
#include <cstring>
#include <unistd.h>

namespace {

enum class KillPoint {
    BetweenFrames,     // after frame k returned
    InsideFrameData,   // half of frame k+1's bytes on disk
    BeforeHeaderCounts // frame k+1 whole on disk, its index entry and counts not yet
};

// The child's write function: lets frame writes through until the chosen
// one, then stops the process where the test wants it killed: with half of
// that frame written, or with all of it written and nothing after it (its
// index entry and the header counts not yet updated).
int g_framesToPass = 0;
KillPoint g_point = KillPoint::BetweenFrames;
int g_readyFd = -1;

[[noreturn]] void ReportReadyAndWait()
{
    char byte = 1;
    if (::write(g_readyFd, &byte, 1) != 1)
        ::_exit(3);
    for (;;)
        ::pause();
}

bool IsFrame(const iovec* pieces, int count)
{
    return count >= 2 && pieces[0].iov_len == 8 && std::memcmp(pieces[0].iov_base, "00db", 4) == 0;
}

ssize_t StoppingWrite(int fd, const iovec* pieces, int count, off_t offset)
{
    if (!IsFrame(pieces, count) || g_framesToPass-- != 0)
        return ::pwritev(fd, pieces, count, offset);
    if (g_point == KillPoint::InsideFrameData) {
        iovec half[2] = {pieces[0], {pieces[1].iov_base, pieces[1].iov_len / 2}};
        if (::pwritev(fd, half, 2, offset) < 0)
            ::_exit(4);
    } else {
        ssize_t total = 0;
        for (int i = 0; i < count; ++i)
            total += ssize_t(pieces[i].iov_len);
        if (::pwritev(fd, pieces, count, offset) != total)
            ::_exit(4);
    }
    ReportReadyAndWait();
}

// What a reader may find: every frame whose write had returned, and at most
// the one being written, when all of its bytes reached the file.
struct Outcome {
    int returned; // frames whose write had returned
    int onDisk;   // frames whose every byte reached the file
};

} // namespace

class AviCrashTest : public AviServiceTest {
protected:
    // Forks a writer that records until the kill point after `k` frames,
    // and kills it there.
    Outcome killWriter(const std::string& file, int k, KillPoint point)
    {
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        pid_t child = ::fork();
        if (child == 0) {
            ::close(ready[0]);
            g_readyFd = ready[1];
            g_framesToPass = k;
            g_point = point;
            if (point != KillPoint::BetweenFrames)
                avi::SetWriteFunction(StoppingWrite);
            ServiceRecording rec;
            if (rec.open(file) != 0)
                ::_exit(2);
            for (int i = 0; i < k + 1; ++i) {
                if (point == KillPoint::BetweenFrames && i == k) {
                    rec.drain(); // frame k-1 is written, not only queued
                    ReportReadyAndWait();
                }
                if (rec.writeFrame() != 0)
                    ::_exit(5);
            }
            rec.drain(); // the writer thread stops at the kill point inside frame k
            ::_exit(6); // the kill point was never reached
        }
        ::close(ready[1]);
        char byte = 0;
        bool reached = ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(reached) << "the writer ended before its kill point, status " << status;
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
        return {k, point == KillPoint::BeforeHeaderCounts ? k + 1 : k};
    }
};

TEST_F(AviCrashTest, KilledWriterLeavesAFileTheReadersAgreeOn)
{
    avi::SetSegmentLimit(1000000); // four frames a segment: kills land in the first RIFF and in AVIX ones
    struct Case {
        int k;
        KillPoint point;
    };
    const Case cases[] = {
        {0, KillPoint::BetweenFrames},
        {1, KillPoint::BetweenFrames},
        {3, KillPoint::BetweenFrames},
        {4, KillPoint::BetweenFrames},
        {6, KillPoint::BetweenFrames},
        {2, KillPoint::InsideFrameData},
        {4, KillPoint::InsideFrameData},
        {6, KillPoint::InsideFrameData},
        {0, KillPoint::BeforeHeaderCounts},
        {3, KillPoint::BeforeHeaderCounts},
        {5, KillPoint::BeforeHeaderCounts},
    };
    for (const Case& c : cases) {
        std::string name = "killed-" + std::to_string(c.k) + "-" + std::to_string(int(c.point)) + ".avi";
        SCOPED_TRACE(name);
        std::string file = path(name);
        Outcome o = killWriter(file, c.k, c.point);
        // A frame count within what the kill allows.
        auto allowed = [&o](int n) { return o.returned <= n && n <= o.onDisk; };

        std::vector<std::uint8_t> d = avitest::ReadFile(file);
        auto top = avitest::WalkChunks(d, 0, d.size());
        ASSERT_FALSE(top.empty());
        const avitest::Chunk* strh = top[0].find("LIST:hdrl/LIST:strl/strh");
        const avitest::Chunk* dmlh = top[0].find("LIST:hdrl/LIST:odml/dmlh");
        ASSERT_TRUE(strh && dmlh);
        int length = int(avitest::U32(d, strh->data() + 32));
        EXPECT_EQ(avitest::U32(d, dmlh->data()), std::uint32_t(length));
        EXPECT_PRED1(allowed, length) << "the header's length";

        avitest::ProbeResult p = avitest::Probe(file);
        EXPECT_EQ(p.status, 0) << p.errors;
        // ffprobe says N/A for a stream with no frame.
        auto count = [&](const char* key) { return p.stream[key] == "N/A" ? 0 : std::stoi(p.stream[key]); };
        {
            ASSERT_EQ(p.streams, 1);
            int nbFrames = count("nb_frames");
            int readFrames = count("nb_read_frames");
            EXPECT_PRED1(allowed, nbFrames) << "nb_frames";
            EXPECT_PRED1(allowed, readFrames) << "nb_read_frames";
            EXPECT_LE(std::abs(nbFrames - readFrames), 1);
            // GStreamer refuses a stream whose index holds no frame: it reads
            // none, and is not asked.
            if (length > 0) {
                auto buffers = avitest::GstBufferSizes(file);
                ASSERT_TRUE(buffers.has_value()) << "GStreamer failed";
                EXPECT_PRED1(allowed, int(buffers->size())) << "GStreamer's buffers";
            }
            expectDecodedFrames(file, readFrames);
        }
    }
}
