// Runs a piece of a test in a forked child whose files may not grow past a
// given size (RLIMIT_FSIZE), with SIGXFSZ ignored so that a write past the
// limit fails with EFBIG instead of ending the child. The limit stays in the
// child; the test process goes on without it. What the piece returns (a plain
// struct) is sent back to the parent through a pipe.
#pragma once

#include <sys/wait.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <type_traits>

template <typename Report>
struct FileSizeLimitedChild {
    Report report{};
    bool reported = false; // the whole report arrived
    int status = -1;       // the child's wait status
    // Exit codes other than 0: 1 the report could not be sent, 2 the limit
    // could not be set, 3 the piece threw.
    bool ExitedCleanly() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }
};

struct FileSizeLimitedRun {
    bool reported = false;
    int status = -1;
};

// The child runs `work`, which fills the `size` bytes at `report`; the parent
// receives them at the same place.
FileSizeLimitedRun RunInFileSizeLimitedChild(std::uint64_t limitBytes, void* report, std::size_t size,
    const std::function<void(void*)>& work);

template <typename Work>
auto RunWithFileSizeLimit(std::uint64_t limitBytes, Work work)
{
    using Report = std::invoke_result_t<Work&>;
    static_assert(std::is_trivially_copyable_v<Report>, "the report crosses a pipe as bytes");
    FileSizeLimitedChild<Report> child;
    const FileSizeLimitedRun run = RunInFileSizeLimitedChild(limitBytes, &child.report, sizeof(Report),
        [&work](void* out) {
            const Report report = work();
            std::memcpy(out, &report, sizeof report);
        });
    child.reported = run.reported;
    child.status = run.status;
    return child;
}
