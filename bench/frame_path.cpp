// The frame path piece by piece: the engine's conversions of the stored frame
// into the picture, and one whole tick of the main window (conversion, stamp,
// copies to the display and to the record bitmap, and the recorder's write
// while the first session records). The recorder alone is measured by
// avi_write_bench.
// Files go to $ORVIKA_BENCH_DIR, else the current folder.
#include "bench/frame_session.h"

#include "platform/capture/convert/dib_convert.h"
#include "platform/capture/convert/jpeg_to_dib.h"
#include "tests/support/jpeg_encode.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>


namespace {

std::filesystem::path BenchFolder()
{
    const char* dir = std::getenv("ORVIKA_BENCH_DIR");
    return dir && *dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

// The engine with one frame in its store.
class StoredFrame {
public:
    StoredFrame()
        : frame_(bench::BarsFrame())
        , engine_(nullptr)
    {
        VIDEOHDR header{};
        header.lpData = frame_.data();
        header.dwBufferLength = DWORD(frame_.size());
        header.dwBytesUsed = DWORD(frame_.size());
        VideoStreamCallback(nullptr, &header);
    }
    TRec& Engine() { return engine_; }

private:
    std::vector<BYTE> frame_;
    TRec engine_;
};

void BM_ColorFrame(benchmark::State& state)
{
    StoredFrame stored;
    for (auto _ : state)
        benchmark::DoNotOptimize(stored.Engine().ColorFrame());
    state.SetBytesProcessed(state.iterations() * bench::kFrameBytes);
}

void BM_GrayFrame(benchmark::State& state)
{
    StoredFrame stored;
    for (auto _ : state)
        benchmark::DoNotOptimize(stored.Engine().GrayFrame());
    state.SetBytesProcessed(state.iterations() * bench::kFrameBytes);
}

// Timer1Timer in the first session: the frame is shown and recorded. Arg 0
// ticks in colour, 1 in grey.
void BM_TickRecording(benchmark::State& state)
{
    bench::WorkFolder folder(BenchFolder());
    bench::RecordingSession session(bench::BarsFrame());
    session.SetColor(state.range(0) == 0);
    for (auto _ : state)
        session.Tick();
    state.SetItemsProcessed(state.iterations());
}

// Timer1Timer in a later session, which records nothing: the tick without
// the recorder's part.
void BM_TickShowOnly(benchmark::State& state)
{
    bench::WorkFolder folder(BenchFolder());
    bench::RecordingSession session(bench::BarsFrame());
    session.StartUnrecorded();
    for (auto _ : state)
        session.Tick();
    state.SetItemsProcessed(state.iterations());
}

// A camera's frame into the DIB the frame callback receives, as the sink's
// streaming thread makes it for each frame: args are the layout (CameraLayout's
// order), the camera's size and the delivered size. The picture is mid-grey
// with a gradient; the conversion's cost does not depend on it.
void BM_CameraToDib(benchmark::State& state)
{
    const auto layout = capture::CameraLayout(state.range(0));
    const int w = int(state.range(1)), h = int(state.range(2));
    const int outW = int(state.range(3)), outH = int(state.range(4));
    const int cw = (w + 1) / 2, ch = (h + 1) / 2;
    std::vector<std::uint8_t> bytes(std::size_t(w) * std::size_t(h) * 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = std::uint8_t(64 + i % 128);
    capture::CameraPicture picture;
    picture.layout = layout;
    picture.width = w;
    picture.height = h;
    std::uint8_t* base = bytes.data();
    const std::size_t luma = std::size_t(w) * std::size_t(h);
    switch (layout) {
    case capture::CameraLayout::Yuy2:
        picture.planes[0] = base, picture.strides[0] = cw * 4;
        break;
    case capture::CameraLayout::Nv12:
        picture.planes[0] = base, picture.strides[0] = w;
        picture.planes[1] = base + luma, picture.strides[1] = cw * 2;
        break;
    default: {
        const int chromaW = layout == capture::CameraLayout::Y444 ? w : cw;
        const int chromaH = layout == capture::CameraLayout::I420 ? ch : h;
        picture.planes[0] = base, picture.strides[0] = w;
        picture.planes[1] = base + luma, picture.strides[1] = chromaW;
        picture.planes[2] = base + luma + std::size_t(chromaW) * std::size_t(chromaH), picture.strides[2] = chromaW;
    }
    }
    for (int i = 0; i < 3; ++i)
        if (picture.planes[i])
            picture.sizes[i] = std::size_t(bytes.data() + bytes.size() - picture.planes[i]);
    std::vector<std::uint8_t> dib(capture::DibBytes(outW, outH));
    capture::DibConverter converter;
    for (auto _ : state) {
        converter.convert(picture, outW, outH, dib.data());
        benchmark::DoNotOptimize(dib.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_CameraToDib)
    ->ArgNames({ "layout", "w", "h", "outW", "outH" })
    ->Args({ 0, 320, 240, 320, 240 })   // YUY2, as the tests' V4L2 camera sends it
    ->Args({ 0, 640, 480, 320, 240 })   // YUY2, scaled down
    ->Args({ 0, 1280, 720, 1280, 720 }) // YUY2 HD
    ->Args({ 1, 320, 240, 320, 240 })   // I420 (MJPEG decoded)
    ->Args({ 1, 1280, 720, 320, 240 })  // I420 HD scaled down
    ->Args({ 2, 1280, 720, 320, 240 })  // Y42B HD scaled down
    ->Args({ 3, 320, 240, 320, 240 })   // Y444
    ->Args({ 4, 1280, 720, 320, 240 })  // NV12 HD scaled down
    ->Unit(benchmark::kMicrosecond);

// A camera's MJPEG frame (quality 85, 4:2:0, as webcams send) of the bars
// with a gradient: the camera's size and the delivered size.
std::vector<std::uint8_t> CameraJpeg(int width, int height)
{
    test_jpeg::Settings settings { .width = width, .height = height, .quality = 85 };
    return test_jpeg::Encode(settings, [&](int y, std::uint8_t* row) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &row[std::size_t(x) * 3];
            const int bar = x * 7 / width;
            p[0] = std::uint8_t(bar & 1 ? 191 : 16 + y % 64);
            p[1] = std::uint8_t(bar & 2 ? 191 : 16 + x % 64);
            p[2] = std::uint8_t(bar & 4 ? 191 : 16);
        }
    });
}

void BM_JpegToDib(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const int outW = int(state.range(2)), outH = int(state.range(3));
    const std::vector<std::uint8_t> jpeg = CameraJpeg(w, h);
    std::vector<std::uint8_t> dib(capture::DibBytes(outW, outH));
    capture::JpegToDib decoder;
    decoder.setMode(w, h);
    std::string why;
    for (auto _ : state) {
        if (!decoder.decode(jpeg.data(), jpeg.size(), outW, outH, dib.data(), why)) {
            state.SkipWithError(why.c_str());
            break;
        }
        benchmark::DoNotOptimize(dib.data());
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_JpegToDib)
    ->ArgNames({ "w", "h", "outW", "outH" })
    ->Args({ 1280, 720, 320, 240 })  // the V4L2 MJPEG row of bench/live: a half-scale decode, then scaled
    ->Args({ 640, 480, 320, 240 })   // a half-scale decode straight into the DIB
    ->Args({ 1280, 720, 1280, 720 }) // the whole picture
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_ColorFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrayFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickRecording)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickShowOnly)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    bench::InitializeOffscreen(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
