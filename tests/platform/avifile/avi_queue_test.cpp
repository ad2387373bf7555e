// A disk that stalls under a recording, through the write hook: frames are
// taken at once while their writes are held, a full queue leaves out the
// newest frames (said once a spell, with the count when the disk catches
// up), a disk that is slow but answers loses nothing, and a file released
// while the disk does not answer is given up within the close bound.
#include "tests/platform/avifile/avi_service_fixture.h"
#include "tests/platform/avifile/said_lines.h"
#include "platform/avifile/avi_library_state.h"
#include "platform/avifile/queued_writer.h"
#include "tests/support/deadline.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

bool IsFrame(const iovec* pieces, int count)
{
    return count >= 2 && pieces[0].iov_len == 8 && std::memcmp(pieces[0].iov_base, "00db", 4) == 0;
}

// Frame writes wait while the disk is held; `waiting` counts those waiting.
struct Disk {
    std::mutex mutex;
    std::condition_variable changed;
    bool held = false;
    int waiting = 0;
    std::chrono::milliseconds slowness{0}; // every frame write takes this long

    void hold()
    {
        std::lock_guard lock(mutex);
        held = true;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        held = false;
        changed.notify_all();
    }
    void waitForAHeldWrite()
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return waiting > 0; });
    }
} g_disk;

ssize_t HeldWrite(int fd, const iovec* pieces, int count, off_t offset)
{
    if (IsFrame(pieces, count)) {
        std::unique_lock lock(g_disk.mutex);
        ++g_disk.waiting;
        g_disk.changed.notify_all();
        g_disk.changed.wait(lock, [] { return !g_disk.held; });
        --g_disk.waiting;
        std::this_thread::sleep_for(g_disk.slowness);
    }
    return ::pwritev(fd, pieces, count, offset);
}

// A recording still holds the file's lock: its writer has not closed it.
bool StillHeld(const std::string& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const bool held = fd >= 0 && ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    if (fd >= 0)
        ::close(fd);
    return held;
}

class AviQueueTest : public AviServiceTest {
protected:
    void SetUp() override
    {
        AviServiceTest::SetUp();
        g_disk.held = false;
        g_disk.slowness = 0ms;
        avi::SetWriteFunction(HeldWrite);
    }
    void TearDown() override
    {
        g_disk.release();
        avi::SetWriteFunction(nullptr);
        avi::SetCloseBound(avi::kDefaultCloseBound);
        AviServiceTest::TearDown();
    }

    // Hands the next frame in; how many samples the service says it wrote
    // (1 queued, 0 left out).
    static LONG offer(ServiceRecording& rec)
    {
        std::vector<std::uint8_t> bytes = avitest::PatternFrame(rec.frames, kWidth, kHeight);
        LONG samples = -1;
        EXPECT_EQ(AVIStreamWrite(rec.stage, rec.frames, 1, bytes.data(), kFrameBytes, AVIIF_KEYFRAME, &samples,
                      nullptr),
            0);
        ++rec.frames;
        return samples;
    }

    // offer(), and how long the service took to take the frame.
    static LONG timedOffer(ServiceRecording& rec, std::chrono::milliseconds* took)
    {
        std::vector<std::uint8_t> bytes = avitest::PatternFrame(rec.frames, kWidth, kHeight);
        LONG samples = -1;
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(AVIStreamWrite(rec.stage, rec.frames, 1, bytes.data(), kFrameBytes, AVIIF_KEYFRAME, &samples,
                      nullptr),
            0);
        *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        ++rec.frames;
        return samples;
    }

    // Holds the disk with one frame write waiting, then hands in `queued`
    // frames that the queue takes and `leftOut` that it does not. The window
    // is held by none of them but the first left out, which waits for the
    // disk's patience (once a spell); the others are taken or left out at
    // once: in well under the patience, with room for a loaded machine.
    void stall(ServiceRecording& rec, int queued, int leftOut)
    {
        const auto atOnce = avi::kQueuePatience / 2;
        std::chrono::milliseconds took{};
        g_disk.hold();
        EXPECT_EQ(offer(rec), 1);
        g_disk.waitForAHeldWrite();
        for (int i = 0; i < queued; ++i) {
            EXPECT_EQ(timedOffer(rec, &took), 1) << "frame " << rec.frames - 1 << " fits the queue";
            EXPECT_LT(took, atOnce) << "frame " << rec.frames - 1 << " was queued only after " << took.count() << " ms";
        }
        for (int i = 0; i < leftOut; ++i) {
            EXPECT_EQ(timedOffer(rec, &took), 0) << "frame " << rec.frames - 1 << " is left out";
            if (i == 0)
                EXPECT_LT(took, avi::kQueuePatience + 1000ms) << "the first frame left out waited " << took.count() << " ms";
            else
                EXPECT_LT(took, atOnce) << "frame " << rec.frames - 1 << " was left out only after " << took.count()
                                        << " ms: the disk's patience is waited for once a spell";
        }
    }

    // ffmpeg decodes the pattern frames of `positions`, in that order.
    void expectFrames(const std::string& file, const std::vector<int>& positions)
    {
        avitest::ExpectEveryReaderCounts(file, int(positions.size()));
        std::vector<std::uint8_t> decoded = avitest::DecodeBgr(file);
        ASSERT_EQ(decoded.size(), positions.size() * std::size_t(kFrameBytes));
        for (std::size_t i = 0; i < positions.size(); ++i) {
            auto expected = avitest::FlipRows(avitest::PatternFrame(positions[i], kWidth, kHeight), kWidth * 3);
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), decoded.begin() + std::ptrdiff_t(i) * kFrameBytes))
                << "frame " << i << " of the file is not the frame handed in at " << positions[i];
        }
    }

    static std::vector<int> Range(int from, int to)
    {
        std::vector<int> r;
        for (int i = from; i < to; ++i)
            r.push_back(i);
        return r;
    }
};

} // namespace

// Two spells of a held disk: each says it is falling behind once and how
// many frames it left out when it catches up; the file holds every frame
// taken, in order, and its headers count only those.
TEST_F(AviQueueTest, StalledDiskLeavesOutTheNewestFramesAndSaysSoOnceASpell)
{
    TestDeadline deadline(60s);
    const std::string file = path("stalled.avi");
    const int queue = int(avi::kQueueFrames);
    SaidLines said;
    ServiceRecording rec;
    ASSERT_EQ(rec.open(file), 0);
    ASSERT_EQ(rec.writeFrame(), 0);
    ASSERT_EQ(rec.writeFrame(), 0);
    rec.drain();

    stall(rec, queue, 5); // 2 in flight, 3..18 queued, 19..23 left out
    const std::string behind = "orvika: the disk is falling behind with " + file
        + "; frames are left out of the recording until it catches up";
    EXPECT_EQ(said.take(), std::vector<std::string>{behind}) << "said at the first frame left out only";
    g_disk.release();
    rec.drain();
    EXPECT_EQ(said.take(),
        std::vector<std::string>{"orvika: the disk has caught up with " + file + "; 5 frames were not written"});

    ASSERT_EQ(rec.writeFrame(), 0); // 24
    rec.drain();
    stall(rec, queue, 1); // 25 in flight, 26..41 queued, 42 left out
    g_disk.release();
    rec.drain();
    EXPECT_EQ(said.take(),
        (std::vector<std::string>{behind, "orvika: the disk has caught up with " + file + "; 1 frame was not written"}));
    ASSERT_EQ(rec.writeFrame(), 0); // 43
    rec.release();
    EXPECT_TRUE(said.take().empty());

    std::vector<int> expected = Range(0, 19);
    for (int p : Range(24, 42))
        expected.push_back(p);
    expected.push_back(43);
    expectFrames(file, expected);
}

// A disk that takes 20 ms a frame while frames come as fast as they can:
// the queue waits for it, nothing is left out, nothing said.
TEST_F(AviQueueTest, SlowDiskThatAnswersLosesNothing)
{
    TestDeadline deadline(60s);
    g_disk.slowness = 20ms;
    const std::string file = path("slow.avi");
    SaidLines said;
    ServiceRecording rec;
    ASSERT_EQ(rec.open(file), 0);
    const int frames = int(avi::kQueueFrames) * 2 + 3;
    for (int i = 0; i < frames; ++i)
        EXPECT_EQ(offer(rec), 1) << "frame " << i;
    rec.release();
    EXPECT_TRUE(said.take().empty());
    expectFrames(file, Range(0, frames));
}

// Released while the disk holds a frame write: the wait for its finish gives
// up at the close bound, says how many frames were not written (the queued
// and the left out; the one being written lands if the disk ever takes it),
// and the writer thread finishes the file by itself once the disk answers,
// without another word.
TEST_F(AviQueueTest, FileReleasedOnADiskThatDoesNotAnswerIsGivenUpAtTheBound)
{
    TestDeadline deadline(60s);
    avi::SetCloseBound(300ms);
    const std::string file = path("unanswered.avi");
    SaidLines said;
    ServiceRecording rec;
    ASSERT_EQ(rec.open(file), 0);
    ASSERT_EQ(rec.writeFrame(), 0);
    ASSERT_EQ(rec.writeFrame(), 0);
    rec.drain();
    stall(rec, int(avi::kQueueFrames), 3); // 2 in flight, 16 queued, 3 left out
    said.take();

    // Returns once the bound has passed: not before (the disk was given its
    // time), and not much after (the program's end waits no longer).
    const auto t0 = std::chrono::steady_clock::now();
    rec.release();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    EXPECT_GE(waited, 300ms) << "given up before the close bound";
    EXPECT_LT(waited, 300ms + 2000ms) << "given up " << waited.count() << " ms after the release, the bound is 300 ms";
    EXPECT_EQ(said.take(),
        std::vector<std::string>{"orvika: the disk did not answer for " + file
            + " within 1 s; the recording ends as far as it got, 19 frames were not written"});
    auto hasIdx1 = [&] {
        std::vector<std::uint8_t> d = avitest::ReadFile(file);
        auto top = avitest::WalkChunks(d, 0, d.size());
        return !top.empty() && top[0].find("idx1") != nullptr;
    };
    EXPECT_FALSE(hasIdx1());

    EXPECT_TRUE(StillHeld(file));
    g_disk.release();
    while (StillHeld(file))
        std::this_thread::sleep_for(10ms); // the deadline fails the test if it never comes
    EXPECT_TRUE(hasIdx1());
    EXPECT_TRUE(said.take().empty()) << "a writer given up says nothing more";
    expectFrames(file, Range(0, 3));
}
