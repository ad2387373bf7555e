// The AVI recorder over the real AVI file service and real DIB sections:
// its guards and states, the file it leaves for ffprobe, ffmpeg and
// GStreamer, opening, and a write refused by the file-size limit.
#include "DEV_Ava/AviRecorder.h"
#include "platform/avifile/write_hook.h"
#include "tests/support/avi_library.h"
#include "tests/platform/avifile/avi_readers.h"
#include "tests/support/dib_section.h"
#include "tests/support/file_size_limit_child.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
// A row takes 320 x 3 = 960 bytes, already a multiple of 4, so a 24-bit DIB of this size has no
// row padding and one frame is 230400 contiguous bytes. The whole-frame copies and comparisons
// below rely on that; a width of 321 would need 963 bytes padded to 964.
constexpr int kFrameBytes = kW * kH * 3;

// A DIB section holding pattern frame `frame` in its memory as it lies.
HBITMAP MakeDib(int frame, int width = kW, int height = kH, int bits = 24)
{
    void* memory = nullptr;
    HBITMAP dib = MakeDibSection(width, height, bits, &memory);
    // The pattern is exactly kFrameBytes long, so it is copied only into a bitmap of that shape.
    // Bitmaps of another size or depth serve only for steps the recorder must refuse, and their
    // pixels are not looked at.
    if (dib && bits == 24 && width == kW && height == kH) {
        std::vector<std::uint8_t> pattern = avitest::PatternFrame(frame, kW, kH);
        std::memcpy(memory, pattern.data(), pattern.size());
    }
    return dib;
}

// Gives each test its own temporary folder and checks that the test leaves the AVI library's user
// count where it found it, so a recorder that is opened but not released fails the test that
// caused it.
class AviRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the trailing X characters in place, so the string
        // must be a writable copy and holds the real folder name only after the call.
        std::string base = std::filesystem::temp_directory_path() / "orvika-recorder-XXXXXX";
        ASSERT_NE(::mkdtemp(base.data()), nullptr);
        dir_ = base;
        users_ = avi::LibraryUsers();
    }
    void TearDown() override
    {
        EXPECT_EQ(avi::LibraryUsers(), users_) << "AVIFileInit not balanced by AVIFileExit";
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    int users_ = 0;
};

// What is handed to AviRecorderAddFrame in one step of a case.
enum class Frame { None, Dib, Ddb, Deleted, WideDib, Dib32, FailingDib };

// Makes the bitmap for one step. FailingDib yields the same bitmap as Dib: the failure comes from
// the test, which sets g_diskFull for that kind.
HBITMAP MakeFrame(Frame kind, int n)
{
    switch (kind) {
    case Frame::None:
        return nullptr;
    case Frame::Dib:
    case Frame::FailingDib:
        return MakeDib(n);
    case Frame::Ddb:
        return CreateCompatibleBitmap(nullptr, kW, kH);
    case Frame::Deleted: {
        HBITMAP gone = MakeDib(n);
        DeleteObject(gone);
        // The handle is returned after its bitmap has been freed, to check that the recorder
        // recognises a stale handle. The caller must not delete it a second time.
        return gone;
    }
    case Frame::WideDib:
        return MakeDib(n, 640, 480);
    case Frame::Dib32:
        return MakeDib(n, kW, kH, 32);
    }
    return nullptr;
}

// The disk refuses every write while set. A refused write on the writer
// thread waits (a second at most) until the frame that queued it has been
// handed in: else the writer may refuse it before AddFrame returns, and the
// refusal is told for that frame rather than the next, as the steps expect.
std::atomic<bool> g_diskFull = false;
std::atomic<bool> g_holdRefusals = false;
// Not atomic: the writer thread reads it only after seeing g_holdRefusals true, and the test
// stores the id before it sets that flag.
std::thread::id g_testThread;
ssize_t DiskFullWrite(int fd, const iovec* pieces, int count, off_t offset)
{
    if (!g_diskFull)
        return ::pwritev(fd, pieces, count, offset);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // A write made on the test thread must not wait here, because that same thread clears the flag
    // once AddFrame has returned; it would sit out the whole second. The time limit keeps the
    // writer thread from hanging if the flag is never cleared.
    while (g_holdRefusals && std::this_thread::get_id() != g_testThread && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    errno = ENOSPC;
    return -1;
}

struct Step {
    Frame frame;
    HRESULT expected;
};
// One scenario: the frames handed in with the code each must return, then the recorder's state
// after the last step and what the closed file must hold.
struct RecorderCase {
    const char* name;
    bool nullRecorder;
    std::vector<Step> steps;
    // Counts the frames taken, not those that reached the disk: "failed write latches" ends at 2
    // with only one frame in the file.
    DWORD frameIndex;
    bool failed;
    // Tells whether the recorder holds stream objects, which may be true while the file has none:
    // with the disk full at the first frame the streams are made but their headers are refused.
    bool streamsMade;
    int framesInFile; // -1: the file holds no stream
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of a dump
// of its bytes.
void PrintTo(const RecorderCase& c, std::ostream* out) { *out << c.name; }

// In "failed write latches", step 1 is taken and then refused by the disk, step 2 is told
// AVIERR_FILEWRITE, and step 3 gets AVIERR_ERROR. The null and device-dependent bitmaps after that
// still get AVIERR_BADPARAM, so the bitmap is checked before the latched failure.
const RecorderCase kCases[] = {
    {"null recorder", true, {{Frame::Dib, AVIERR_BADHANDLE}, {Frame::None, AVIERR_BADHANDLE}}, 0, false, false, -1},
    {"null bitmap", false, {{Frame::None, AVIERR_BADPARAM}}, 0, false, false, -1},
    {"device-dependent bitmap, then a DIB as frame 0", false,
        {{Frame::Ddb, AVIERR_BADPARAM}, {Frame::Dib, 0}}, 1, false, true, 1},
    {"deleted bitmap", false, {{Frame::Deleted, AVIERR_BADPARAM}}, 0, false, false, -1},
    {"three frames", false, {{Frame::Dib, 0}, {Frame::Dib, 0}, {Frame::Dib, 0}}, 3, false, true, 3},
    // The frame the disk refuses is taken (it is written on the file's writer
    // thread); the next frame hears of the failure.
    {"failed write latches", false,
        {{Frame::Dib, 0}, {Frame::FailingDib, 0}, {Frame::Dib, AVIERR_FILEWRITE}, {Frame::Dib, AVIERR_ERROR},
            {Frame::None, AVIERR_BADPARAM}, {Frame::Ddb, AVIERR_BADPARAM}, {Frame::Dib, AVIERR_ERROR}},
        2, true, true, 1},
    // The disk refuses the headers: the file keeps no stream.
    {"disk full at the first frame", false,
        {{Frame::FailingDib, 0}, {Frame::Dib, AVIERR_FILEWRITE}, {Frame::Dib, AVIERR_ERROR}}, 1, true, true, -1},
    {"frame of another size or depth", false,
        {{Frame::Dib, 0}, {Frame::WideDib, AVIERR_BADPARAM}, {Frame::Dib32, AVIERR_BADPARAM}, {Frame::Dib, 0}}, 2,
        false, true, 2},
};

class AviRecorderCaseTest : public AviRecorderTest, public ::testing::WithParamInterface<RecorderCase> {};

} // namespace

TEST_P(AviRecorderCaseTest, GuardsAndStates)
{
    const RecorderCase& c = GetParam();
    std::string file = path("case.avi");
    // The replacement is installed only around the open, while the refusals come in later steps.
    // The test therefore relies on a file keeping the write function that was set when it was
    // opened.
    avi::SetWriteFunction(DiskFullWrite);
    AviRecorder* recorder = c.nullRecorder ? nullptr : AviRecorderOpen(file.c_str(), 50);
    avi::SetWriteFunction(nullptr);
    ASSERT_TRUE(c.nullRecorder || recorder);
    int step = 0;
    for (const Step& s : c.steps) {
        // The step number is also the pattern number, so each frame found in the file can be
        // traced back to the step that handed it in.
        HBITMAP bitmap = MakeFrame(s.frame, step);
        g_testThread = std::this_thread::get_id();
        // The hold is raised before the disk is made full and before the frame is queued, so a
        // refusal on the writer thread cannot overtake the return of AddFrame.
        g_holdRefusals = true;
        g_diskFull = s.frame == Frame::FailingDib;
        auto sizeBefore = std::filesystem::exists(file) ? std::filesystem::file_size(file) : 0;
        DWORD indexBefore = recorder ? recorder->FrameIndex : 0;
        EXPECT_EQ(AviRecorderAddFrame(recorder, bitmap), s.expected) << "step " << step;
        // Lowered before the wait below; otherwise the writer would hold a refused write for its
        // full second while this thread waits for it.
        g_holdRefusals = false;
        if (recorder)
            avi::WaitUntilWritten(recorder->File);
        // Reset only after the queued frame has been dealt with, so that frame meets the full disk
        // and the next step starts with a working one.
        g_diskFull = false;
        // A step that returns an error must leave no trace: neither the frame index nor the file's
        // size may change.
        if (recorder && s.expected != 0) {
            EXPECT_EQ(recorder->FrameIndex, indexBefore) << "step " << step;
            EXPECT_EQ(std::filesystem::file_size(file), sizeBefore) << "step " << step << " touched the file";
        }
        if (s.frame != Frame::Deleted)
            DeleteObject(bitmap);
        ++step;
    }
    // With a null recorder there is no file to inspect, so the case ends after checking that
    // closing null is answered with AVIERR_BADHANDLE as well.
    if (!recorder) {
        EXPECT_EQ(AviRecorderClose(nullptr), AVIERR_BADHANDLE);
        return;
    }
    EXPECT_EQ(recorder->FrameIndex, c.frameIndex);
    EXPECT_EQ(recorder->Failed, c.failed);
    EXPECT_EQ(recorder->VideoStream != nullptr, c.streamsMade);
    EXPECT_EQ(recorder->CompressedStream != nullptr, c.streamsMade);
    // Closing succeeds even when a write has failed before: the failure has already been told by
    // AddFrame and is not reported again here.
    EXPECT_EQ(AviRecorderClose(recorder), 0);
    // The file may still be with its writer thread after the close, so it is read only once that
    // work is done.
    avi::FinishReleasedFiles();

    std::vector<std::uint8_t> d = avitest::ReadFile(file);
    auto top = avitest::WalkChunks(d, 0, d.size());
    ASSERT_EQ(top.size(), 1u);
    const avitest::Chunk* strh = top[0].find("LIST:hdrl/LIST:strl/strh");
    if (c.framesInFile < 0) {
        EXPECT_EQ(strh, nullptr);
        return;
    }
    ASSERT_NE(strh, nullptr);
    EXPECT_EQ(avitest::U32(d, strh->data() + 32), DWORD(c.framesInFile)); // dwLength
    const avitest::Chunk* movi = top[0].find("LIST:movi");
    ASSERT_NE(movi, nullptr);
    EXPECT_EQ(movi->count("00db"), c.framesInFile);
    int frame = 0;
    for (const avitest::Chunk& chunk : movi->children) {
        if (chunk.code != "00db")
            continue;
        // Refused steps take no position: the file holds the accepted frames in order.
        int stepOfFrame = -1;
        // Finds the step that produced this frame by counting accepted steps. In "frame of another
        // size or depth" steps 0 and 3 are accepted, so for frame 1 the count is 0 at step 0 and 1
        // at step 3, which gives pattern 3.
        for (int i = 0, accepted = 0; i < int(c.steps.size()); ++i)
            if (c.steps[std::size_t(i)].expected == 0 && accepted++ == frame)
                stepOfFrame = i;
        std::vector<std::uint8_t> expected = avitest::PatternFrame(stepOfFrame, kW, kH);
        EXPECT_EQ(std::memcmp(&d[chunk.data()], expected.data(), expected.size()), 0) << "frame " << frame;
        ++frame;
    }
}

INSTANTIATE_TEST_SUITE_P(Recorder, AviRecorderCaseTest, ::testing::ValuesIn(kCases));

TEST_F(AviRecorderTest, RecordingIsReadByFfprobeFfmpegAndGStreamerAsHandedOver)
{
    constexpr int kFrames = 3;
    std::string file = path("Test.avi");
    AviRecorder* recorder = AviRecorderOpen(file.c_str(), 50);
    ASSERT_NE(recorder, nullptr);
    // The pixels are copied before each DIB is handed over, because the bitmap is deleted right
    // after and the comparison comes only once the file is closed.
    std::vector<std::vector<std::uint8_t>> handedOver;
    for (int i = 0; i < kFrames; ++i) {
        HBITMAP dib = MakeDib(i);
        DIBSECTION section{};
        // Only a DIB section returns the size of a DIBSECTION, so this also makes sure that bmBits
        // points to readable pixels before they are copied.
        ASSERT_EQ(GetObjectA(dib, sizeof section, &section), int(sizeof section));
        auto* bits = static_cast<std::uint8_t*>(section.dsBm.bmBits);
        handedOver.emplace_back(bits, bits + kFrameBytes);
        ASSERT_EQ(AviRecorderAddFrame(recorder, dib), 0);
        DeleteObject(dib); // the caller may delete the frame at once
    }
    ASSERT_EQ(AviRecorderClose(recorder), 0);
    avi::FinishReleasedFiles();

    avitest::ProbeResult p = avitest::Probe(file);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.errors, "");
    EXPECT_EQ(p.streams, 1);
    EXPECT_EQ(p.stream["codec_type"], "video");
    EXPECT_EQ(p.stream["codec_name"], "rawvideo");
    EXPECT_EQ(p.stream["pix_fmt"], "bgr24");
    EXPECT_EQ(p.stream["width"], "320");
    EXPECT_EQ(p.stream["height"], "240");
    // A period of 50 ms gives 1000 / 50 = 20 frames a second, matching the dwRate and dwScale
    // checked further down.
    EXPECT_EQ(p.stream["r_frame_rate"], "20/1");
    EXPECT_EQ(p.stream["nb_frames"], "3");
    // ffprobe takes nb_frames from the header but gets nb_read_frames by reading the stream, so
    // the two together show that the header agrees with the data.
    EXPECT_EQ(p.stream["nb_read_frames"], "3");
    EXPECT_EQ(p.stream["duration"], "0.150000") << "N frames play for N x 50 ms";

    // ffmpeg's rows run top-down: its first row is the DIB's last row in memory.
    std::vector<std::uint8_t> decoded = avitest::DecodeBgr(file);
    ASSERT_EQ(decoded.size(), std::size_t(kFrames) * kFrameBytes);
    for (int i = 0; i < kFrames; ++i) {
        const std::uint8_t* top = decoded.data() + std::size_t(i) * kFrameBytes;
        // The last row starts 239 x 960 = 229440 bytes into the frame. It is compared on its own
        // first, so that an upside-down picture is reported as such and not just as a difference.
        const std::uint8_t* lastRowInMemory = handedOver[std::size_t(i)].data() + std::size_t(kH - 1) * kW * 3;
        EXPECT_EQ(std::memcmp(top, lastRowInMemory, kW * 3), 0) << "frame " << i << " is not upright";
        std::vector<std::uint8_t> upright = avitest::FlipRows(handedOver[std::size_t(i)], kW * 3);
        EXPECT_EQ(std::memcmp(top, upright.data(), kFrameBytes), 0) << "frame " << i << " differs";
    }

    auto buffers = avitest::GstBufferSizes(file);
    ASSERT_TRUE(buffers.has_value());
    EXPECT_EQ(*buffers, std::vector<std::uint32_t>(kFrames, kFrameBytes));

    std::vector<std::uint8_t> d = avitest::ReadFile(file);
    auto top = avitest::WalkChunks(d, 0, d.size());
    ASSERT_EQ(top.size(), 1u);
    const avitest::Chunk* strh = top[0].find("LIST:hdrl/LIST:strl/strh");
    ASSERT_NE(strh, nullptr);
    EXPECT_EQ(avitest::Code(d, strh->data()), "vids");
    EXPECT_EQ(avitest::U32(d, strh->data() + 4), 0u);       // fccHandler
    EXPECT_EQ(avitest::U32(d, strh->data() + 20), 50u);     // dwScale: the frame period
    EXPECT_EQ(avitest::U32(d, strh->data() + 24), 1000u);   // dwRate
    EXPECT_EQ(avitest::U32(d, strh->data() + 36), 230400u); // dwSuggestedBufferSize
    EXPECT_EQ(avitest::U16(d, strh->data() + 52), kW);      // rcFrame.right
    EXPECT_EQ(avitest::U16(d, strh->data() + 54), kH);      // rcFrame.bottom
    const avitest::Chunk* strf = top[0].find("LIST:hdrl/LIST:strl/strf");
    ASSERT_NE(strf, nullptr);
    // A 24-bit format has no colour table, so the chunk is the bare 40-byte header. The size is
    // checked first because the copy below reads that many bytes.
    ASSERT_EQ(strf->size, 40u);
    BITMAPINFOHEADER format;
    std::memcpy(&format, &d[strf->data()], sizeof format);
    EXPECT_EQ(format.biWidth, kW);
    EXPECT_EQ(format.biHeight, kH);
    EXPECT_EQ(format.biBitCount, 24);
    EXPECT_EQ(format.biCompression, BI_RGB);
    EXPECT_EQ(format.biSizeImage, DWORD(kFrameBytes));
    EXPECT_EQ(format.biClrUsed, 0u);
}

TEST_F(AviRecorderTest, CloseRightAfterOpenLeavesAFileWithNoStream)
{
    std::string file = path("empty.avi");
    AviRecorder* recorder = AviRecorderOpen(file.c_str(), 50);
    ASSERT_NE(recorder, nullptr);
    // An open recorder counts as one user of the library; TearDown checks that the close gave it
    // back.
    EXPECT_EQ(avi::LibraryUsers(), users_ + 1);
    EXPECT_EQ(AviRecorderClose(recorder), 0);
    avi::FinishReleasedFiles();
    avitest::ProbeResult p = avitest::Probe(file);
    EXPECT_EQ(p.status, 0);
    EXPECT_EQ(p.errors, "");
    EXPECT_EQ(p.streams, 0);
}

TEST_F(AviRecorderTest, OpenReplacesAnExistingFile)
{
    std::string file = path("Test.avi");
    {
        std::ofstream old(file, std::ios::binary);
        old << std::string(5000000, 'x');
    }
    AviRecorder* recorder = AviRecorderOpen(file.c_str(), 50);
    ASSERT_NE(recorder, nullptr);
    HBITMAP dib = MakeDib(0);
    ASSERT_EQ(AviRecorderAddFrame(recorder, dib), 0);
    DeleteObject(dib);
    ASSERT_EQ(AviRecorderClose(recorder), 0);
    avi::FinishReleasedFiles();
    // One frame of 230400 bytes with its headers stays well below this bound, whereas a file
    // opened without being cut would still have 5000000 bytes.
    EXPECT_LT(std::filesystem::file_size(file), 500000u);
    avitest::ProbeResult p = avitest::Probe(file);
    EXPECT_EQ(p.errors, "");
    EXPECT_EQ(p.stream["nb_read_frames"], "1");
}

// Root writes into read-only folders, so that case runs as an ordinary user
// in a child process.
TEST_F(AviRecorderTest, OpenThatFailsGivesNullAndBalancesTheLibrary)
{
    // A folder carrying the recording's name cannot be opened as a file, which gives a failure
    // that holds for root too.
    ASSERT_EQ(::mkdir(path("Test.avi").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(path("readonly").c_str(), 0555), 0);
    for (std::string bad : {path("Test.avi"), path("missing/Test.avi")}) {
        EXPECT_EQ(AviRecorderOpen(bad.c_str(), 50), nullptr) << bad;
        EXPECT_EQ(avi::LibraryUsers(), users_) << bad;
    }

    std::string readonly = path("readonly/Test.avi");
    // mkdtemp makes the folder accessible to its owner only. Without this the child, once it runs
    // as another user, could not even reach the read-only folder, and the open would fail for the
    // wrong reason.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    pid_t child = ::fork();
    // The child leaves through _exit on both paths, so it never returns into the test framework or
    // runs TearDown, which would delete the folder under the parent.
    if (child == 0) {
        if (::geteuid() == 0 && ::setuid(65534) != 0)
            ::_exit(2);
        AviRecorder* recorder = AviRecorderOpen(readonly.c_str(), 50);
        ::_exit(recorder == nullptr && avi::LibraryUsers() == users_ ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: could not drop root; 1: the open did not fail cleanly";
    EXPECT_FALSE(std::filesystem::exists(readonly));
}

// The real file-size limit in a child, SIGXFSZ ignored: the limit's error
// once (at the frame after the one it stops: frames are written on the
// file's writer thread), AVIERR_ERROR after it, close 0, and every frame
// before it readable.
TEST_F(AviRecorderTest, FileSizeLimitReturnsTheErrorOnceThenRefusesFrames)
{
    std::string file = path("Test.avi");
    // Carries the child's results back to the parent, which does the checking. The -1 values stay
    // in place for anything the child did not get to.
    struct Report {
        int written = -1;
        HRESULT codes[4] = {-1, -1, -1, -1};
    };
    const auto child = RunWithFileSizeLimit(1500000, [&] { // six frames and some
        Report r;
        AviRecorder* recorder = AviRecorderOpen(file.c_str(), 50);
        r.codes[0] = recorder ? 0 : -1;
        r.codes[1] = 0;
        // Each frame is written before the next is handed in: the limit
        // stops the last frame taken, and the next one hears of it.
        int taken = 0;
        // If the open failed, AddFrame gets a null recorder and returns an error, so the loop ends
        // before recorder->File is read. The bound of 50 ends it should the limit never take
        // effect.
        for (; taken < 50; ++taken) {
            HBITMAP dib = MakeDib(taken);
            r.codes[1] = AviRecorderAddFrame(recorder, dib);
            DeleteObject(dib);
            if (r.codes[1] != 0)
                break;
            avi::WaitUntilWritten(recorder->File);
        }
        // The frame that gets the error was not taken, and the one before it was stopped by the
        // limit. If frames 0 to 5 are written and frame 6 is stopped, the error comes at taken = 7
        // and 6 frames are in the file.
        r.written = taken - 1;
        HBITMAP dib = MakeDib(taken);
        r.codes[2] = AviRecorderAddFrame(recorder, dib);
        DeleteObject(dib);
        r.codes[3] = AviRecorderClose(recorder);
        // The writer thread lives in the child, so the file must be finished before the child ends
        // and the parent reads it.
        avi::FinishReleasedFiles();
        return r;
    });
    ASSERT_TRUE(child.reported);
    ASSERT_TRUE(child.ExitedCleanly()) << "wait status " << child.status;
    const HRESULT* codes = child.report.codes;
    const int written = child.report.written;

    EXPECT_EQ(codes[0], 0) << "open";
    EXPECT_EQ(codes[1], AVIERR_FILEWRITE) << "the frame after the one the limit stops";
    EXPECT_EQ(codes[2], AVIERR_ERROR) << "the frame after that";
    EXPECT_EQ(codes[3], 0) << "close";
    EXPECT_GE(written, 5);
    // Six frames need 1382400 bytes and seven 1612800, so the limit of 1500000 allows six at the
    // very most. Five is accepted too, since the file's other parts count against the same limit.
    EXPECT_LE(written, 6);
    avitest::ExpectEveryReaderCounts(file, written);
    std::vector<std::uint8_t> decoded = avitest::DecodeBgr(file);
    ASSERT_EQ(decoded.size(), std::size_t(written) * kFrameBytes);
    for (int i = 0; i < written; ++i) {
        std::vector<std::uint8_t> upright = avitest::FlipRows(avitest::PatternFrame(i, kW, kH), kW * 3);
        EXPECT_EQ(std::memcmp(decoded.data() + std::size_t(i) * kFrameBytes, upright.data(), kFrameBytes), 0)
            << "frame " << i;
    }
}
