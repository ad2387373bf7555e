// The service's calls: refused arguments, reference counts, the library
// count and files that cannot be opened.
#include "tests/platform/avifile/avi_service_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The handler the stage cases below pass, so that a refusal there comes from the class pointer or
// the missing stream and not from the codec.
constexpr DWORD kDib = MakeFourCC('D', 'I', 'B', ' ');

} // namespace

// Makes each refused call on a live recording that already holds frame 0, then carries on
// recording. The refusals must leave the format, the next position and the frame count as they
// were, which the finished file shows at the end.
TEST_F(AviServiceTest, RefusedCallsReturnTheirCodeAndLeaveTheRecordingUsable)
{
    ServiceRecording rec;
    ASSERT_EQ(rec.open(path("refused.avi")), 0);
    ASSERT_EQ(rec.writeFrame(), 0);

    std::vector<std::uint8_t> frame = avitest::PatternFrame(1, kWidth, kHeight);
    AVISTREAMINFOA info{};
    info.fccType = streamtypeVIDEO;
    AVISTREAMINFOA audio{};
    audio.fccType = MakeFourCC('a', 'u', 'd', 's');
    AVICOMPRESSOPTIONS mjpeg{};
    mjpeg.fccHandler = MakeFourCC('M', 'J', 'P', 'G');
    AVICOMPRESSOPTIONS dib{};
    dib.fccHandler = kDib;
    // Differs from the recording's format in width alone; the probe's 320 at the end shows that
    // this 640 never took hold.
    BITMAPINFOHEADER other = FrameFormat();
    other.biWidth = 640;
    PAVISTREAM out = nullptr;
    PAVIFILE file = nullptr;
    // Only its address is used, as a class pointer that is not null.
    int handler = 0;

    struct Case {
        const char* call;
        HRESULT result;
        HRESULT expected;
    };
    // The calls run here, top to bottom, while the array is filled; the loop below only compares
    // the results. With frame 0 written, the next position is 1: a write at 0 is already used and
    // a write at 2 would leave a gap. The short format gives 12 bytes of a 40-byte header.
    const Case cases[] = {
        {"open, no place for the file", AVIFileOpenA(nullptr, "x.avi", OF_WRITE | OF_CREATE, nullptr), AVIERR_BADPARAM},
        {"open for reading", AVIFileOpenA(&file, path("r.avi").c_str(), OF_READ, nullptr), AVIERR_UNSUPPORTED},
        {"open with a handler class", AVIFileOpenA(&file, path("h.avi").c_str(), OF_WRITE | OF_CREATE,
             reinterpret_cast<const CLSID*>(&handler)), AVIERR_BADPARAM},
        {"stream of no file", AVIFileCreateStreamA(nullptr, &out, &info), AVIERR_BADHANDLE},
        {"second stream", AVIFileCreateStreamA(rec.file, &out, &info), AVIERR_UNSUPPORTED},
        {"stream without info", AVIFileCreateStreamA(rec.file, &out, nullptr), AVIERR_BADPARAM},
        {"audio stream", AVIFileCreateStreamA(rec.file, &out, &audio), AVIERR_UNSUPPORTED},
        {"compressor", AVIMakeCompressedStream(&out, rec.stream, &mjpeg, nullptr), AVIERR_NOCOMPRESSOR},
        {"compressor class", AVIMakeCompressedStream(&out, rec.stream, &dib,
             reinterpret_cast<const CLSID*>(&handler)), AVIERR_NOCOMPRESSOR},
        {"stage of no stream", AVIMakeCompressedStream(&out, nullptr, &dib, nullptr), AVIERR_BADHANDLE},
        {"format of no stream", AVIStreamSetFormat(nullptr, 0, &other, sizeof other), AVIERR_BADHANDLE},
        {"short format", AVIStreamSetFormat(rec.stage, 0, &other, 12), AVIERR_BADFORMAT},
        {"other format after frames", AVIStreamSetFormat(rec.stage, 0, &other, sizeof other), AVIERR_UNSUPPORTED},
        {"write to no stream", AVIStreamWrite(nullptr, 1, 1, frame.data(), kFrameBytes, AVIIF_KEYFRAME, nullptr,
             nullptr), AVIERR_BADHANDLE},
        {"write at a used position", AVIStreamWrite(rec.stage, 0, 1, frame.data(), kFrameBytes, AVIIF_KEYFRAME,
             nullptr, nullptr), AVIERR_BADPARAM},
        {"write past the end", AVIStreamWrite(rec.stage, 2, 1, frame.data(), kFrameBytes, AVIIF_KEYFRAME, nullptr,
             nullptr), AVIERR_BADPARAM},
        {"write of no data", AVIStreamWrite(rec.stage, 1, 1, nullptr, kFrameBytes, AVIIF_KEYFRAME, nullptr,
             nullptr), AVIERR_BADPARAM},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, c.expected) << c.call;
    // Both started null and went through several of the calls above: a refused call must not leave
    // a handle behind.
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(file, nullptr);

    // A second format call after frames is refused only when the format differs; equal contents in
    // another struct are accepted.
    BITMAPINFOHEADER same = FrameFormat();
    EXPECT_EQ(AVIStreamSetFormat(rec.stage, 0, &same, sizeof same), 0) << "the format already set";
    LONG samples = 0, bytes = 0;
    EXPECT_EQ(AVIStreamWrite(rec.stream, 1, 1, frame.data(), kFrameBytes, AVIIF_KEYFRAME, &samples, &bytes), 0)
        << "the stream itself takes the next frame";
    EXPECT_EQ(samples, 1);
    EXPECT_EQ(bytes, kFrameBytes);
    // The write at position 1 went straight to the service, past the fixture's own count, so the
    // count is moved by hand for writeFrame to continue at position 2. That makes the three frames
    // probed below.
    rec.frames = 2;
    ASSERT_EQ(rec.writeFrame(), 0);
    rec.release();
    avitest::ProbeResult p = avitest::Probe(path("refused.avi"));
    EXPECT_EQ(p.stream["nb_read_frames"], "3");
    EXPECT_EQ(p.stream["width"], "320");
}

TEST_F(AviServiceTest, FormatReadsBackAsSet)
{
    ServiceRecording rec;
    ASSERT_EQ(rec.open(path("format.avi")), 0);
    LONG size = 0;
    // Without a buffer the call only reports the size needed, which the second call then passes in
    // as the room it has. One asks the stage and the other the stream, so both must know the
    // format.
    ASSERT_EQ(AVIStreamReadFormat(rec.stage, 0, nullptr, &size), 0);
    ASSERT_EQ(size, LONG(sizeof(BITMAPINFOHEADER)));
    BITMAPINFOHEADER read{};
    ASSERT_EQ(AVIStreamReadFormat(rec.stream, 0, &read, &size), 0);
    BITMAPINFOHEADER set = FrameFormat();
    EXPECT_EQ(std::memcmp(&read, &set, sizeof set), 0);
    rec.release();
}

// The file is finished (idx1 written) only when the last reference goes,
// whichever handle that is.
TEST_F(AviServiceTest, StreamsKeepTheirFileUntilTheLastReleaseFinishesIt)
{
    ServiceRecording rec;
    ASSERT_EQ(rec.open(path("refs.avi")), 0);
    ASSERT_EQ(rec.writeFrame(), 0);
    // Reads the file from disk anew at each call. A file with no complete top-level chunk yet
    // counts as having no index.
    auto hasIdx1 = [&] {
        std::vector<std::uint8_t> d = avitest::ReadFile(path("refs.avi"));
        auto top = avitest::WalkChunks(d, 0, d.size());
        return !top.empty() && top[0].find("idx1") != nullptr;
    };
    // Release returns the references left: 1 here means that the file outlives the caller's own
    // handle, and the same holds for the stream below.
    EXPECT_EQ(AVIFileRelease(rec.file), 1u);
    EXPECT_EQ(AVIStreamRelease(rec.stream), 1u);
    // Drained before looking, so that a missing idx1 is not merely output still on its way.
    rec.drain();
    EXPECT_FALSE(hasIdx1());
    ASSERT_EQ(rec.writeFrame(), 0) << "the stage still reaches the file";
    rec.drain();
    EXPECT_FALSE(hasIdx1()) << "written, not yet finished";
    EXPECT_EQ(AVIStreamRelease(rec.stage), 0u);
    // The last release alone is not taken as proof that the file is complete; this call comes
    // before the index is looked for.
    avi::FinishReleasedFiles();
    EXPECT_TRUE(hasIdx1());
    EXPECT_EQ(avitest::Probe(path("refs.avi")).stream["nb_frames"], "2");
}

TEST(AviServiceLibrary, InitAndExitAreCounted)
{
    // The count is shared by the whole process, so the test compares against its starting value
    // rather than zero.
    int before = avi::LibraryUsers();
    AVIFileInit();
    AVIFileInit();
    EXPECT_EQ(avi::LibraryUsers(), before + 2);
    AVIFileExit();
    EXPECT_EQ(avi::LibraryUsers(), before + 1);
    AVIFileExit();
    EXPECT_EQ(avi::LibraryUsers(), before);
}

TEST_F(AviServiceTest, OpenReplacesAnExistingFileAndFailsOnPathsItCannotWrite)
{
    // The shorter recording comes second: frames left over from the first would raise the count
    // above 1.
    record(path("again.avi"), 3);
    record(path("again.avi"), 1);
    EXPECT_EQ(avitest::Probe(path("again.avi")).stream["nb_read_frames"], "1");

    ASSERT_EQ(::mkdir(path("folder.avi").c_str(), 0755), 0);
    for (std::string bad : {path("folder.avi"), path("missing/x.avi"), std::string("")}) {
        // Starts as a non-null value that is no real handle, so the null check below proves that
        // the failed open cleared it.
        PAVIFILE file = reinterpret_cast<PAVIFILE>(&bad);
        EXPECT_EQ(AVIFileOpenA(&file, bad.c_str(), OF_WRITE | OF_CREATE, nullptr), AVIERR_FILEOPEN) << bad;
        EXPECT_EQ(file, nullptr);
    }
}
