// The free space a recording leaves on its disk. A recording left running
// grows by gigabytes an hour; once the disk is full every other program of
// the user's desktop fails to save too. So a recording stops while the disk
// still has a reserve: the larger of 1 GiB and 2% of the file system (the
// share ext4 keeps back for root is 5%, which the user's programs cannot
// use anyway), or what ORVIKA_DISK_RESERVE says ("500M", "2G", "0" for no
// reserve, records until the disk is full).
//
// Free space is asked of the file system on the file's writer thread, not
// for every frame: every kAskEvery or kAskFrames frames, whichever comes
// first, and in between reckoned from the bytes written since. Only when the
// reckoning says the next frame would go below the reserve is it asked
// again, so a frame is never refused on a guess. From the rate the recording
// has grown at, the time left until the reserve is told once, kWarnAhead
// before.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace avi {

inline constexpr std::uint64_t kReserveAtLeast = std::uint64_t(1) << 30;
inline constexpr std::uint64_t kReservePercent = 2;
inline constexpr std::chrono::seconds kAskEvery{2};
inline constexpr std::uint32_t kAskFrames = 64;
inline constexpr std::chrono::minutes kWarnAhead{10};
// The rate is taken over at least this long a stretch of the recording.
inline constexpr std::chrono::seconds kRateAfter{5};

struct DiskSpace {
    std::uint64_t available = 0; // to the user's programs (f_bavail)
    std::uint64_t size = 0;      // of the whole file system
};

// Asks the file system of the open file `fd`; false when it cannot tell.
// Null asks the system (fstatvfs); tests give their own disk.
using FreeSpaceFunction = std::function<bool(int fd, DiskSpace& space)>;

// The reserve's setting: the default rule, or a fixed size (0: none).
struct ReserveSetting {
    std::optional<std::uint64_t> bytes;
};

// "1073741824", "500K", "500M", "2G", "1T" (powers of 1024, an optional
// trailing "B" or "iB"), "0"; nothing for anything else.
std::optional<std::uint64_t> ParseSize(const std::string& text);
// The setting from ORVIKA_DISK_RESERVE; a value that is not a size is said
// once and the default rule is used.
ReserveSetting ReserveFromEnvironment();
std::uint64_t ReserveFor(const ReserveSetting& setting, std::uint64_t diskSize);
// "1 GiB", "5.1 GiB", "16 MiB", "800 KiB", "512 bytes".
std::string SizeInWords(std::uint64_t bytes);
// "less than a minute", "about 1 minute", "about 9 minutes".
std::string TimeInWords(std::chrono::seconds left);

class DiskReserve {
public:
    using Clock = std::chrono::steady_clock;
    DiskReserve(ReserveSetting setting, FreeSpaceFunction ask);

    struct Verdict {
        bool stop = false;                       // the frame would go below the reserve
        std::optional<std::chrono::seconds> left; // tell the time left, once
    };
    // The writer thread, before a frame that takes `bytes` on `fd`'s disk.
    Verdict BeforeFrame(int fd, std::uint64_t bytes, Clock::time_point now);
    // The reserve in bytes, once the disk has been asked.
    std::uint64_t Bytes() const { return reserve_; }

private:
    bool Ask(int fd, Clock::time_point now);
    std::optional<std::chrono::seconds> TimeLeft(Clock::time_point now);

    ReserveSetting setting_;
    FreeSpaceFunction ask_;
    bool known_ = false;               // the disk answered at least once
    std::uint64_t reserve_ = 0;
    std::uint64_t available_ = 0;      // at the last answer
    std::uint64_t writtenSince_ = 0;   // bytes since it
    std::uint32_t framesSince_ = 0;
    Clock::time_point askedAt_{};
    Clock::time_point firstFrame_{};
    std::uint64_t recorded_ = 0;       // bytes of all frames so far
    bool told_ = false;
};

} // namespace avi
