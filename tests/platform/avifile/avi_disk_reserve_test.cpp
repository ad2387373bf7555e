// The free space a recording leaves on its disk: the reserve's rule and
// setting, when the disk is asked, the time left told once before the
// reserve, and a recording that stops there whole, said once.
#include "platform/avifile/disk_reserve.h"
#include "tests/platform/avifile/avi_service_fixture.h"
#include "tests/platform/avifile/said_lines.h"

#include <cstdlib>
#include <sys/stat.h>
#include <utility>

using namespace std::chrono_literals;

namespace {

constexpr std::uint64_t kMiB = std::uint64_t(1) << 20;
constexpr std::uint64_t kGiB = std::uint64_t(1) << 30;
// A 320x240 24-bit frame as it lies in the file: its chunk header and pixels.
constexpr std::uint64_t kFrameOnDisk = 8 + std::uint64_t(kFrameBytes);

TEST(DiskReserveSetting, SizesAndTheDefaultRule)
{
    struct Size {
        const char* text;
        std::optional<std::uint64_t> bytes;
    };
    const Size sizes[] = {
        {"0", 0}, {"123", 123}, {"500K", 500 << 10}, {"500M", 500 * kMiB}, {"2G", 2 * kGiB}, {"2g", 2 * kGiB},
        {"64MiB", 64 * kMiB}, {"64MB", 64 * kMiB}, {"1T", kGiB << 10}, {"", std::nullopt}, {"G", std::nullopt},
        {"1.5G", std::nullopt}, {"-1", std::nullopt}, {"2X", std::nullopt}, {"2 G", std::nullopt},
        {"99999999999999999999", std::nullopt}, {"20000000T", std::nullopt},
    };
    for (const Size& s : sizes)
        EXPECT_EQ(avi::ParseSize(s.text), s.bytes) << '"' << s.text << '"';

    struct Rule {
        std::optional<std::uint64_t> setting;
        std::uint64_t disk;
        std::uint64_t reserve;
    };
    const Rule rules[] = {
        {std::nullopt, 8 * kGiB, kGiB},               // a small disk: 1 GiB
        {std::nullopt, 50 * kGiB, kGiB},              // 2% is 1 GiB here
        {std::nullopt, 1000 * kGiB, 20 * kGiB},       // 2% of a large one
        {0, 1000 * kGiB, 0},                          // none
        {16 * kMiB, 1000 * kGiB, 16 * kMiB},          // as set
    };
    for (const Rule& r : rules)
        EXPECT_EQ(avi::ReserveFor({r.setting}, r.disk), r.reserve) << r.disk;

    // The setting from the environment; one that is no size is said once and
    // the default rule used.
    const std::pair<const char*, std::optional<std::uint64_t>> settings[] = {
        {"16M", 16 * kMiB}, {"0", 0}, {"", std::nullopt}, {"lots", std::nullopt}};
    for (const auto& [text, bytes] : settings) {
        SaidLines said;
        ::setenv("ORVIKA_DISK_RESERVE", text, 1);
        EXPECT_EQ(avi::ReserveFromEnvironment().bytes, bytes) << text;
        const std::vector<std::string> expected = std::string(text) == "lots"
            ? std::vector<std::string>{"orvika: ORVIKA_DISK_RESERVE=lots is not a size such as 500M or 2G; "
                                       "recordings leave the larger of 1 GiB and 2% of their disk free"}
            : std::vector<std::string>{};
        EXPECT_EQ(said.take(), expected) << text;
    }
    ::unsetenv("ORVIKA_DISK_RESERVE");

    EXPECT_EQ(avi::SizeInWords(kGiB), "1 GiB");
    EXPECT_EQ(avi::SizeInWords(kGiB * 51 / 10), "5.1 GiB");
    EXPECT_EQ(avi::SizeInWords(16 * kMiB), "16 MiB");
    EXPECT_EQ(avi::SizeInWords(512), "512 bytes");
    EXPECT_EQ(avi::TimeInWords(59s), "less than a minute");
    EXPECT_EQ(avi::TimeInWords(119s), "about 1 minute");
    EXPECT_EQ(avi::TimeInWords(9min + 40s), "about 9 minutes");
}

// A disk of the test's own, which only the recording fills.
struct FakeDisk {
    std::uint64_t size = 0;
    std::uint64_t available = 0;
    bool answers = true;
    int asks = 0;
    avi::FreeSpaceFunction function()
    {
        return [this](int, avi::DiskSpace& space) {
            ++asks;
            space = {available, size};
            return answers;
        };
    }
};

struct Recorded {
    int frames = 0;                   // written before the stop
    std::optional<int> toldAt;        // the frame at which the time left was told
    std::chrono::seconds told{};
    int times = 0;                    // how often it was told
};

// Frames every 300 ms, as the program's ticks hand them in, until the
// reserve stops them or `limit` frames are written.
Recorded Record(avi::DiskReserve& reserve, FakeDisk& disk, int limit)
{
    Recorded run;
    auto now = avi::DiskReserve::Clock::time_point{} + 1h;
    for (; run.frames < limit; ++run.frames, now += 300ms) {
        const avi::DiskReserve::Verdict v = reserve.BeforeFrame(-1, kFrameOnDisk, now);
        if (v.left) {
            ++run.times;
            run.toldAt = run.frames;
            run.told = *v.left;
        }
        if (v.stop)
            break;
        disk.available -= std::min(disk.available, kFrameOnDisk);
    }
    return run;
}

TEST(DiskReserve, StopsAtTheReserveAfterTellingTheTimeLeftOnceAndAsksNotForEveryFrame)
{
    // Room for 4000 frames above the reserve: 20 minutes at 300 ms a frame.
    FakeDisk disk{100 * kGiB, 2 * kGiB + 4000 * kFrameOnDisk + kFrameOnDisk / 2};
    avi::DiskReserve reserve({}, disk.function());
    const Recorded run = Record(reserve, disk, 100000);
    EXPECT_EQ(run.frames, 4000) << "the last frame that leaves the reserve whole";
    EXPECT_EQ(reserve.Bytes(), 2 * kGiB);
    EXPECT_GE(disk.available, reserve.Bytes());
    ASSERT_EQ(run.times, 1);
    // Told within a few seconds of coming 10 minutes away, and right.
    const auto actuallyLeft = std::chrono::duration<double>((run.frames - *run.toldAt) * 300ms);
    EXPECT_LE(actuallyLeft, 10min);
    EXPECT_GT(actuallyLeft, 10min - 3s);
    EXPECT_NEAR(double(run.told.count()), actuallyLeft.count(), 3.0);
    EXPECT_LT(disk.asks, run.frames / 5) << "asked " << disk.asks << " times for " << run.frames << " frames";
}

TEST(DiskReserve, NoReserveOrADiskThatCannotTellRecordsUntilTheDiskIsFull)
{
    FakeDisk none{kGiB, 10 * kFrameOnDisk};
    avi::DiskReserve off({0}, none.function());
    EXPECT_EQ(Record(off, none, 20).frames, 20);
    EXPECT_EQ(none.asks, 0);

    FakeDisk mute{kGiB, 10 * kFrameOnDisk};
    mute.answers = false;
    avi::DiskReserve unknown({kMiB}, mute.function());
    EXPECT_EQ(Record(unknown, mute, 20).frames, 20);
}

TEST(DiskReserve, ADiskAlreadyBelowItsReserveTakesNoFrame)
{
    FakeDisk disk{100 * kGiB, kGiB - 1};
    avi::DiskReserve reserve({}, disk.function());
    const Recorded run = Record(reserve, disk, 20);
    EXPECT_EQ(run.frames, 0);
    EXPECT_EQ(run.times, 0);
}

using AviDiskReserveTest = AviServiceTest;

// Through the service, on a disk the recording alone fills: the frame that
// would go below the reserve is refused, the file is finished with the
// frames before it (read whole by every reader, its headers true), and that
// is said once, whatever is handed in after.
TEST_F(AviDiskReserveTest, TheRecordingStopsWholeAtTheReserveAndSaysSoOnce)
{
    constexpr std::uint64_t reserve = 4 * kMiB;
    const std::uint64_t capacity = reserve + 64 * 1024 + 10 * kFrameOnDisk + kFrameOnDisk / 2;
    avi::SetDiskReserve(reserve);
    avi::SetFreeSpaceFunction([capacity](int fd, avi::DiskSpace& space) {
        struct stat file {};
        if (::fstat(fd, &file) != 0)
            return false;
        space = {capacity - std::min<std::uint64_t>(capacity, std::uint64_t(file.st_size)), capacity};
        return true;
    });
    const std::string file = path("Test.avi");
    SaidLines said;
    ServiceRecording rec;
    ASSERT_EQ(rec.open(file), 0);
    HRESULT refused = 0;
    for (int n = 0; n < 20 && refused == 0; ++n) {
        refused = rec.writeFrame();
        rec.drain();
    }
    EXPECT_EQ(refused, AVIERR_FILEWRITE) << "frames went on past the reserve";
    EXPECT_EQ(rec.writeFrame(), AVIERR_FILEWRITE) << "a frame after the stop";
    // The frame that met the reserve was taken into the queue, as any frame
    // is, and left out by the writer: the refusal comes with the next one.
    const int frames = rec.frames - 1;
    rec.release();
    EXPECT_EQ(said.take(), std::vector<std::string>{"orvika: the disk of " + file + " is down to the 4 MiB kept "
                               "free for other programs; the recording stops, the file keeps its first "
                               + std::to_string(frames) + " frames"});
    avitest::ExpectEveryReaderCounts(file, frames);
    expectDecodedFrames(file, frames);
    struct stat finished {};
    ASSERT_EQ(::stat(file.c_str(), &finished), 0);
    const std::uint64_t beforeIdx1 = std::uint64_t(finished.st_size) - (8 + 16 * std::uint64_t(frames));
    EXPECT_GE(capacity - beforeIdx1, reserve) << "the frames went into the reserve";
    EXPECT_LT(capacity - beforeIdx1, reserve + kFrameOnDisk) << "it stopped a frame or more early";
}

} // namespace
