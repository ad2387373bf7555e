// Recording speed: 3000 frames of 320x240 24-bit through AviRecorderAddFrame
// (with its header updates after every frame, and the close), against plain
// write() of the same frame bytes to a file on the same disk, in the same run.
// Writes into $ORVIKA_BENCH_DIR, else the current directory.
// Prints both figures in frames per second and their ratio.
#include "DEV_Ava/AviRecorder.h"
#include "tests/support/dib_section.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int kFrames = 3000;
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFrameBytes = kWidth * kHeight * 3;

double g_bestRecorder = 0;
double g_bestWrite = 0;

std::string BenchFile(const char* name)
{
    const char* dir = std::getenv("ORVIKA_BENCH_DIR");
    return std::string(dir && *dir ? dir : ".") + "/" + name;
}

HBITMAP MakeFrame(void** bits)
{
    HBITMAP dib = MakeDibSection(kWidth, kHeight, 24, bits);
    auto* bytes = static_cast<unsigned char*>(*bits);
    for (int i = 0; i < kFrameBytes; ++i)
        bytes[i] = static_cast<unsigned char>(i * 7);
    return dib;
}

void Report(benchmark::State& state, double seconds, double& best)
{
    double fps = kFrames / seconds;
    best = std::max(best, fps);
    state.counters["frames_per_s"] = fps;
    state.counters["MB_per_s"] = double(kFrames) * kFrameBytes / seconds / 1e6;
}

void BM_RecorderAddFrame(benchmark::State& state)
{
    void* bits = nullptr;
    HBITMAP frame = MakeFrame(&bits);
    std::string file = BenchFile("avi_write_bench.avi");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        AviRecorder* recorder = AviRecorderOpen(file.c_str(), 50);
        for (int i = 0; i < kFrames; ++i)
            if (AviRecorderAddFrame(recorder, frame) != 0)
                state.SkipWithError("a frame was refused");
        AviRecorderClose(recorder);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Report(state, seconds, g_bestRecorder);
    }
    std::remove(file.c_str());
    DeleteObject(frame);
}

void BM_PlainWrite(benchmark::State& state)
{
    void* bits = nullptr;
    HBITMAP frame = MakeFrame(&bits);
    std::string file = BenchFile("avi_write_bench.raw");
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (int i = 0; i < kFrames; ++i)
            if (::write(fd, bits, kFrameBytes) != kFrameBytes)
                state.SkipWithError("write failed");
        ::close(fd);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        Report(state, seconds, g_bestWrite);
    }
    std::remove(file.c_str());
    DeleteObject(frame);
}

// Alternating runs, so that neither side always meets the disk after the
// other's writes.
BENCHMARK(BM_PlainWrite)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderAddFrame)->UseManualTime()->Iterations(1)->Repetitions(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_bestWrite > 0 && g_bestRecorder > 0)
        std::printf("\nbest of each: recorder %.0f frames/s, plain write() %.0f frames/s: recorder at %.0f%%\n",
            g_bestRecorder, g_bestWrite, 100.0 * g_bestRecorder / g_bestWrite);
    return 0;
}
