// The capture service alone, as the application drives it: driver 0 (the
// test camera by default) at 33334 us per frame, the application's yield
// callback (one message dispatched per call), a 300 ms timer like the frame
// tick, and a frame callback that copies each frame into a store. Runs for N
// seconds and prints the frames delivered and the process's CPU time over the
// sequence.
// Usage: capture_cpu [seconds]   (bench/capture_cpu.sh sets the scene)
#include "Rec/Rec.h"
#include "platform/capture_service.h"
#include "platform/platform.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct Run {
    HWND capture = nullptr;
    long frames = 0;
    long wrongSize = 0;
    long ticks = 0;
    std::vector<BYTE> store;
};

Run run;

LRESULT Frame(HWND, VIDEOHDR* header)
{
    ++run.frames;
    if (header->dwBufferLength != 320 * 240 * 3)
        ++run.wrongSize;
    if (run.store.empty())
        run.store.resize(header->dwBufferLength);
    std::memcpy(run.store.data(), header->lpData, std::min<std::size_t>(run.store.size(), header->dwBufferLength));
    return TRUE;
}

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](timeval t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

constexpr UINT_PTR kTick = 1;
constexpr UINT_PTR kEnd = 2;

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_TIMER)
        return 0;
    if (wParam == kTick)
        ++run.ticks;
    if (wParam == kEnd) {
        KillTimer(window, kEnd);
        SendMessageA(run.capture, WM_CAP_STOP, 0, 0);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
    platform::Initialize(argc, argv);
    HWND owner = win::CreateWindowWithProc("capture bench", 0, 0, 0, 320, 240, nullptr, 0, OwnerProc);
    run.capture = capCreateCaptureWindowA("Capture Window", WS_CHILD, 0, 0, 320, 240, owner, 0);
    if (!SendMessageA(run.capture, WM_CAP_DRIVER_CONNECT, 0, 0)) {
        std::fprintf(stderr, "capture_cpu: driver 0 does not connect\n");
        return 1;
    }
    CAPTUREPARMS settings {};
    SendMessageA(run.capture, WM_CAP_GET_SEQUENCE_SETUP, sizeof settings, reinterpret_cast<LPARAM>(&settings));
    settings.dwRequestMicroSecPerFrame = 33334;
    settings.fAbortLeftMouse = FALSE;
    settings.fAbortRightMouse = FALSE;
    SendMessageA(run.capture, WM_CAP_SET_SEQUENCE_SETUP, sizeof settings, reinterpret_cast<LPARAM>(&settings));
    SendMessageA(run.capture, WM_CAP_SET_CALLBACK_YIELD, 0, reinterpret_cast<LPARAM>(&YieldCallback));
    SendMessageA(run.capture, WM_CAP_SET_CALLBACK_VIDEOSTREAM, 0, reinterpret_cast<LPARAM>(&Frame));
    SetTimer(owner, kTick, 300);
    SetTimer(owner, kEnd, UINT(seconds * 1000));

    double cpu0 = CpuSeconds();
    auto wall0 = std::chrono::steady_clock::now();
    SendMessageA(run.capture, WM_CAP_SEQUENCE_NOFILE, 0, 0);
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    double cpu = CpuSeconds() - cpu0;

    std::printf("sequence of %.1f s: %ld frames (%.1f per s), %ld of another size, %ld ticks; "
                "CPU %.2f s = %.2f%% of one core\n",
        wall, run.frames, run.frames / wall, run.wrongSize, run.ticks, cpu, 100.0 * cpu / wall);
    DestroyWindow(owner);
    platform::Shutdown();
    return 0;
}
