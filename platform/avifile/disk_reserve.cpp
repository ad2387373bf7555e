/*
 * Decides before a frame is written whether the recording may go on or must stop to keep some of
 * the disk free. BeforeFrame reckons the room from the disk's last answer less the bytes passed
 * since, and calls Ask when that answer is missing, old or too tight. Ask renews the figures and
 * gets the reserve from ReserveFor; TimeLeft then derives the one-time warning from them. The
 * other functions parse the setting and put sizes and times into words.
 */
#include "platform/avifile/disk_reserve.h"

#include "platform/avifile/avi_log.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sys/statvfs.h>

namespace {

bool SystemAsk(int fd, avi::DiskSpace& space)
{
    struct statvfs disk {};
    if (::fstatvfs(fd, &disk) != 0)
        return false;
    // The block counts are in units of f_frsize; f_bsize stands in where that is reported as zero.
    const std::uint64_t unit = disk.f_frsize ? disk.f_frsize : disk.f_bsize;
    space.available = std::uint64_t(disk.f_bavail) * unit;
    space.size = std::uint64_t(disk.f_blocks) * unit;
    return true;
}

int UnitShift(char unit)
{
    switch (std::toupper(static_cast<unsigned char>(unit))) {
    case 'K': return 10;
    case 'M': return 20;
    case 'G': return 30;
    case 'T': return 40;
    default: return -1;
    }
}

} // namespace

std::optional<std::uint64_t> avi::ParseSize(const std::string& text)
{
    std::size_t at = 0;
    std::uint64_t value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        // Checked before multiplying, so that even a 9 as the next digit cannot overflow.
        if (value > (UINT64_MAX - 9) / 10)
            return std::nullopt;
        value = value * 10 + std::uint64_t(text[at] - '0');
    }
    if (at == 0)
        return std::nullopt;
    std::string unit = text.substr(at);
    if (unit.empty() || unit == "B")
        return value;
    const int shift = UnitShift(unit[0]);
    const std::string rest = unit.substr(1);
    if (shift < 0 || !(rest.empty() || rest == "B" || rest == "iB"))
        return std::nullopt;
    // Refuses a value whose top bits the shift would drop; 2G passes and becomes 2 << 30 =
    // 2147483648.
    if (value > (UINT64_MAX >> shift))
        return std::nullopt;
    return value << shift;
}

avi::ReserveSetting avi::ReserveFromEnvironment()
{
    const char* text = std::getenv("ORVIKA_DISK_RESERVE");
    if (!text || !*text)
        return {};
    if (std::optional<std::uint64_t> bytes = ParseSize(text))
        return {bytes};
    qCWarning(lcAviFile).noquote() << QString("orvika: ORVIKA_DISK_RESERVE=%1 is not a size such as 500M or 2G; "
                                              "recordings leave the larger of 1 GiB and %2% of their disk free")
                                          .arg(QString::fromLocal8Bit(text))
                                          .arg(kReservePercent);
    return {};
}

std::uint64_t avi::ReserveFor(const ReserveSetting& setting, std::uint64_t diskSize)
{
    if (setting.bytes)
        return *setting.bytes;
    // Dividing first keeps the product from overflowing. On a 100 GiB disk the share is about 2
    // GiB and wins; below about 50 GiB the 1 GiB minimum does.
    return std::max(kReserveAtLeast, diskSize / 100 * kReservePercent);
}

std::string avi::SizeInWords(std::uint64_t bytes)
{
    static const char* const kUnits[] = {"KiB", "MiB", "GiB", "TiB"};
    if (bytes < 1024)
        return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    double value = double(bytes);
    int unit = -1;
    while (value >= 1024 && unit < 3) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    // A decimal is shown only below 10 and when it would not round to zero: 5.1 GiB, but 5 GiB for
    // 5.03.
    const bool whole = value >= 10 || std::fabs(value - std::round(value)) < 0.05;
    std::snprintf(text, sizeof text, whole ? "%.0f %s" : "%.1f %s", value, kUnits[unit]);
    return text;
}

std::string avi::TimeInWords(std::chrono::seconds left)
{
    const long long minutes = left.count() / 60;
    if (minutes < 1)
        return "less than a minute";
    return "about " + std::to_string(minutes) + (minutes == 1 ? " minute" : " minutes");
}

avi::DiskReserve::DiskReserve(ReserveSetting setting, FreeSpaceFunction ask)
    : setting_(setting)
    , ask_(std::move(ask))
{
}

avi::DiskReserve::Verdict avi::DiskReserve::BeforeFrame(int fd, std::uint64_t bytes, Clock::time_point now)
{
    Verdict verdict;
    // With a reserve of 0 the disk is never asked, so no time left is told either.
    if (setting_.bytes == std::uint64_t(0))
        return verdict;
    // Held at zero, because the unsigned difference would wrap once more was written than was
    // available.
    auto reckoned = [this] { return available_ - std::min(available_, writtenSince_); };
    const bool due = !known_ || framesSince_ >= kAskFrames || now - askedAt_ >= kAskEvery
        || reckoned() < reserve_ + bytes;
    // When a later Ask fails, the old figures stay and the frame passes, even if the reckoning
    // falls short of the reserve.
    const bool asked = due && Ask(fd, now);
    if (!known_)
        return verdict; // a disk that cannot tell is recorded on as before
    // Stopped only on the disk's own answer, never on the reckoning.
    if (asked && reckoned() < reserve_ + bytes) {
        verdict.stop = true;
        return verdict;
    }
    if (recorded_ == 0)
        firstFrame_ = now;
    recorded_ += bytes;
    writtenSince_ += bytes;
    ++framesSince_;
    if (asked)
        verdict.left = TimeLeft(now);
    return verdict;
}

bool avi::DiskReserve::Ask(int fd, Clock::time_point now)
{
    DiskSpace space;
    if (!(ask_ ? ask_(fd, space) : SystemAsk(fd, space)))
        return false;
    known_ = true;
    available_ = space.available;
    reserve_ = ReserveFor(setting_, space.size);
    writtenSince_ = 0;
    framesSince_ = 0;
    askedAt_ = now;
    return true;
}

// The room above the reserve over the rate the recording has grown at since
// its first frame; told once, when it comes within kWarnAhead.
std::optional<std::chrono::seconds> avi::DiskReserve::TimeLeft(Clock::time_point now)
{
    const auto elapsed = std::chrono::duration<double>(now - firstFrame_);
    // Also guards the arithmetic below: no division by a zero rate, and no wrapped difference when
    // the room is already at the reserve.
    if (told_ || recorded_ == 0 || elapsed < kRateAfter || available_ <= reserve_)
        return std::nullopt;
    const double rate = double(recorded_) / elapsed.count();
    // 2 GiB above the reserve at 4 MiB a second gives 512 seconds, within ten minutes, so it is
    // told; 3 GiB gives 768 and is not yet.
    const auto left = std::chrono::seconds(static_cast<long long>(double(available_ - reserve_) / rate));
    if (left > kWarnAhead)
        return std::nullopt;
    told_ = true;
    return left;
}
