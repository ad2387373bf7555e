// The frame path piece by piece: the engine's conversions of the stored frame
// into the picture, and one whole tick of the main window (conversion, stamp,
// copies to the display and to the record bitmap, and the recorder's write
// while the first session records). The recorder alone is measured by
// avi_write_bench.
// Files go to $ORVIKA_BENCH_DIR, else the current folder.
#include "bench/frame_session.h"

#include <benchmark/benchmark.h>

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
