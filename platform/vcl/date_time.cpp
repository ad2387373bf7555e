// TDateTime: days since 1899-12-30, the fraction being the time of day.
#include "platform/vcl/sysutils.h"

#include "platform/vcl/vcl_state.h"

#include <chrono>
#include <cmath>
#include <ctime>

namespace {

// Converts between calendar fields and TDateTime's count of days, rounding to whole milliseconds
// when it decodes. Both decoders go through Split, so they agree on the day when rounding reaches
// midnight. Now takes its reading from the clock in vcl::CurrentState() when one is set, and from
// the system's local time otherwise.
constexpr long long kMsPerDay = 24LL * 60 * 60 * 1000;
constexpr std::chrono::sys_days kEpoch = std::chrono::year(1899) / 12 / 30;

// Whole days and the rounded millisecond of the day. A negative value counts
// days before the epoch while its fraction still runs forward from midnight.
struct DayAndTime {
    long long day;
    long long msOfDay;
};

DayAndTime Split(TDateTime value)
{
    // Truncation goes towards zero, so -1.25 splits into day -1 and 0.25, which is 06:00 on
    // 1899-12-29.
    double whole = std::trunc(value.Value);
    long long ms = std::llround(std::fabs(value.Value - whole) * double(kMsPerDay));
    long long day = static_cast<long long>(whole);
    // Rounding can reach a full day: 1.9999999999 gives 86400000 ms, which becomes day 2 at 00:00
    // rather than hour 24.
    if (ms >= kMsPerDay) {
        ms -= kMsPerDay;
        day += value.Value < 0 ? -1 : 1;
    }
    return {day, ms};
}

TDateTime RealNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // Taken from the same reading as the seconds, so that the two cannot fall on either side of a
    // tick.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)
        + EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, int(ms < 0 ? ms + 1000 : ms));
}

} // namespace

TDateTime EncodeDate(int year, int month, int day)
{
    using namespace std::chrono;
    const year_month_day date{std::chrono::year(year), std::chrono::month(unsigned(month)),
        std::chrono::day(unsigned(day))};
    // ok() knows the lengths of months, so 29 February passes for 2024 and throws for 2023.
    if (month < 1 || month > 12 || day < 1 || year < 1 || year > 9999 || !date.ok())
        throw EConvertError("Invalid argument to date encode");
    // The epoch itself gives 0, and 1900-01-01 gives 2.
    return {double((sys_days(date) - kEpoch).count())};
}

TDateTime EncodeTime(int hour, int minute, int second, int millisecond)
{
    if (hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 || millisecond < 0
        || millisecond > 999)
        throw EConvertError("Invalid argument to time encode");
    // 06:00 is 21600000 ms, stored as 0.25.
    const long long ms = ((hour * 60LL + minute) * 60 + second) * 1000 + millisecond;
    return {double(ms) / double(kMsPerDay)};
}

TDateTime operator+(TDateTime date, TDateTime time)
{
    return {date.Value + time.Value};
}

void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond)
{
    const long long ms = Split(value).msOfDay;
    hour = int(ms / 3600000);
    minute = int(ms / 60000 % 60);
    second = int(ms / 1000 % 60);
    millisecond = int(ms % 1000);
}

void DecodeDate(TDateTime value, int& year, int& month, int& day)
{
    using namespace std::chrono;
    const year_month_day date{kEpoch + days(Split(value).day)};
    year = int(date.year());
    month = int(unsigned(date.month()));
    day = int(unsigned(date.day()));
}

TDateTime Now()
{
    const auto& clock = vcl::CurrentState().clock;
    return clock ? clock() : RealNow();
}
