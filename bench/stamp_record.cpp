// Stamps and records N frames back to back through the main window's real
// frame path: the offscreen window in its first session, the scripted driver
// holding one fixed 320x240 frame, the real clock. The recording goes to FILE
// (made next to it as Test.avi, then renamed), and the rate is printed.
// Usage: stamp_record --frames N --out FILE
#include "bench/frame_session.h"

#include <chrono>
#include <cstring>

namespace {

struct Options {
    long frames = 0;
    std::filesystem::path out;
};

bool Parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--frames") == 0)
            options.frames = std::strtol(argv[i + 1], nullptr, 10);
        else if (std::strcmp(argv[i], "--out") == 0)
            options.out = argv[i + 1];
        else
            return false;
    }
    return options.frames > 0 && !options.out.empty() && argc % 2 == 1;
}

// Start, N ticks, Stop (which leaves the file to its writer thread to
// finish).
void Record(long frames)
{
    bench::RecordingSession session(bench::BarsFrame());
    for (long i = 0; i < frames; ++i)
        session.Tick();
    session.Stop();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!Parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: stamp_record --frames N --out FILE\n");
        return 2;
    }
    bench::InitializeOffscreen(argc, argv);
    const std::filesystem::path out = std::filesystem::absolute(options.out);
    double seconds = 0;
    try {
        bench::WorkFolder folder(out.parent_path());
        // The seconds until the file is finished: the platform's end waits
        // for the frames the writer thread still holds, as the program's does.
        const auto start = std::chrono::steady_clock::now();
        Record(options.frames);
        platform::Shutdown();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::filesystem::rename(folder.Path() / "Test.avi", out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "stamp_record: %s\n", e.what());
        return 1;
    }
    std::printf("stamp_record: %ld frames in %.3f s: %.1f frames per second\n", options.frames, seconds,
        double(options.frames) / seconds);
    return 0;
}
