/*
 * Checks the conversion between calendar parts, the day count in a TDateTime and text. A value is
 * whole days from 30 December 1899 plus a fraction of a day, so an encoded date and time are
 * simply added. FormatDateTime takes its separators, and Now its clock, from the shared state
 * behind vcl::CurrentState(), so the tests steer both by writing to that state.
 */
#include "platform/vcl/sysutils.h"
#include "platform/vcl/vcl_state.h"

#include <gtest/gtest.h>

namespace {

// At(12, 0, 0, 0) is the day number plus 0.5. The minute is n, as in the patterns, where m is the
// month.
TDateTime At(int h, int n, int s, int ms)
{
    return EncodeDate(2024, 3, 9) + EncodeTime(h, n, s, ms);
}

TFormatSettings& Settings()
{
    return vcl::CurrentState().formatSettings;
}

struct FormatCase {
    const char* pattern;
    int h, n, s, ms;
    char separator;
    const char* expected;
};

TEST(FormatDateTimeTest, TimePatterns)
{
    // "zz" pads to two digits but does not cut: 7 gives 07 and 123 stays 123. An am/pm or a/p
    // marker switches the hours to twelve, so hour 0 prints as 12. A colon in the pattern stands
    // for the separator.
    const FormatCase cases[] = {
        {"hh:nn:ss:zz", 9, 5, 3, 7, ':', "09:05:03:07"},
        {"hh:nn:ss:zz", 14, 30, 59, 123, ':', "14:30:59:123"},
        {"hh:nn:ss:zz", 0, 0, 0, 0, ':', "00:00:00:00"},
        {"hh:nn:ss:zz", 9, 5, 3, 7, '.', "09.05.03.07"},
        {"hh:nn:ss:zz", 13, 0, 0, 50, ':', "13:00:00:50"},
        {"hh:nn:ss:zz", 23, 59, 59, 999, ':', "23:59:59:999"},
        {"h:n:s:z", 9, 5, 3, 7, ':', "9:5:3:7"},
        {"hh:nn:ss.zzz", 9, 5, 3, 7, ':', "09:05:03.007"},
        {"HH:NN:SS", 21, 4, 8, 0, ':', "21:04:08"},
        {"h:nn am/pm", 13, 5, 0, 0, ':', "1:05 pm"},
        {"h:nn AM/PM", 0, 5, 0, 0, ':', "12:05 AM"},
        {"hh a/p", 11, 0, 0, 0, ':', "11 a"},
        {"'at' hh\"h\"", 7, 0, 0, 0, ':', "at 07h"},
    };
    for (const FormatCase& c : cases) {
        Settings().TimeSeparator = c.separator;
        EXPECT_EQ(FormatDateTime(c.pattern, At(c.h, c.n, c.s, c.ms)), c.expected)
            << c.pattern << " at " << c.h << ":" << c.n << ":" << c.s << "." << c.ms;
    }
}

TEST(FormatDateTimeTest, AfternoonHoursUseTheTwentyFourHourClock)
{
    for (int hour = 13; hour <= 23; ++hour)
        EXPECT_EQ(FormatDateTime("hh", At(hour, 0, 0, 0)), std::to_string(hour));
}

TEST(FormatDateTimeTest, DateParts)
{
    const TDateTime value = EncodeDate(2026, 12, 5) + EncodeTime(8, 0, 0, 0);
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd", value), "2026/12/05");
    EXPECT_EQ(FormatDateTime("d/m/yy", value), "5/12/26");
    Settings().DateSeparator = '-';
    EXPECT_EQ(FormatDateTime("yyyy/mm/dd hh:nn", value), "2026-12-05 08:00");
}

TEST(DateTime, EncodeCountsDaysFromTheEpoch)
{
    EXPECT_EQ(EncodeDate(1899, 12, 30).Value, 0.0);
    EXPECT_EQ(EncodeDate(1900, 1, 1).Value, 2.0);
    EXPECT_EQ(EncodeDate(2000, 1, 1).Value, 36526.0);
    EXPECT_EQ(EncodeTime(12, 0, 0, 0).Value, 0.5);
}

TEST(DateTime, DecodeRoundsToTheMillisecond)
{
    for (int ms : {0, 1, 7, 499, 500, 999}) {
        int h, n, s, z;
        DecodeTime(At(9, 5, 3, ms), h, n, s, z);
        // Packs the parts into one number, so 9:05:03.007 is compared as 90503007.
        EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 9 * 10000000 + 5 * 100000 + 3 * 1000 + ms);
    }
    // Just short of midnight rounds into the next day, not to hour 24.
    int h, n, s, z;
    // The missing 1e-10 of a day is under 9 microseconds. Date and time must round alike, or the
    // result would be midnight of the wrong day.
    const TDateTime late{EncodeDate(2024, 3, 9).Value + 0.9999999999};
    DecodeTime(late, h, n, s, z);
    EXPECT_EQ(h * 10000000 + n * 100000 + s * 1000 + z, 0);
    int y, m, d;
    DecodeDate(late, y, m, d);
    EXPECT_EQ(d, 10);
}

TEST(DateTime, BeforeTheEpochTheFractionStillRunsFromMidnight)
{
    int h, n, s, z, y, m, d;
    // Day -1 is 29 December and the fraction 0.25 is 06:00 on it. Rounding down to -2 would give
    // 28 December, 18:00.
    const TDateTime value{-1.25};
    DecodeTime(value, h, n, s, z);
    DecodeDate(value, y, m, d);
    EXPECT_EQ(h, 6);
    EXPECT_EQ(y * 10000 + m * 100 + d, 18991229);
}

TEST(DateTime, OutOfRangePartsAreRefused)
{
    EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
    EXPECT_THROW(EncodeDate(2024, 0, 1), EConvertError);
    EXPECT_NO_THROW(EncodeDate(2024, 2, 29));
    EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 60, 0, 0), EConvertError);
    EXPECT_THROW(EncodeTime(0, 0, 0, 1000), EConvertError);
    EXPECT_THROW(EncodeTime(-1, 0, 0, 0), EConvertError);
}

TEST(DateTime, NowUsesTheInjectedClockUntilReset)
{
    vcl::CurrentState().clock = [] { return At(14, 30, 59, 123); };
    EXPECT_EQ(FormatDateTime("hh:nn:ss:zz", Now()), "14:30:59:123");
    // Puts the real clock back, so that later calls of Now() are not frozen at 14:30:59.
    vcl::CurrentState().clock = nullptr;
    // The real clock: today, somewhere after 2020.
    EXPECT_GT(Now().Value, EncodeDate(2020, 1, 1).Value);
}

TEST(FormatSettingsTest, TimeSeparatorFromTheLocaleFormat)
{
    // The separator is the single byte after the hour field; when there is none, or more than one
    // byte, a colon stands in. In "%p %I.%M" the space before the hour is not taken.
    const std::pair<const char*, char> cases[] = {
        {"%H:%M:%S", ':'},
        {"%H.%M.%S", '.'},
        {"%k.%M", '.'},
        {"%I:%M:%S %p", ':'},
        {"%p %I.%M", '.'},
        {"%T", ':'},
        {"%r", ':'},
        {"%H時%M分%S秒", ':'}, // several bytes: not a single character
        {"%H%M", ':'},
        {"%H", ':'},
        {"", ':'},
        {nullptr, ':'},
    };
    for (const auto& [format, expected] : cases)
        EXPECT_EQ(vcl::TimeSeparatorFromFormat(format), expected) << (format ? format : "(null)");
}

TEST(FormatSettingsTest, InitReadsTheCLocale)
{
    Settings().TimeSeparator = '#';
    vcl::InitFormatSettings();
    // The test programs run in the C.UTF-8 locale (test_main): "%H:%M:%S".
    EXPECT_EQ(Settings().TimeSeparator, ':');
}

TEST(IntToStrTest, Decimal)
{
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(12), "12");
    // The lowest 32-bit value: negating it as an int would overflow.
    EXPECT_EQ(IntToStr(-2147483648LL), "-2147483648");
}

} // namespace
