// Strings, exceptions, date and time, and number formatting of the toolkit.
// Strings are UTF-8 std::string throughout, the platform's narrow character set.
#pragma once

#include <functional>
#include <stdexcept>
#include <string>

using String = std::string;

// The toolkit's exception family. A handler that lets one escape has it shown
// by the application object, and the program goes on.
class Exception : public std::runtime_error {
public:
    explicit Exception(const String& message) : std::runtime_error(message) {}
    String Message() const { return what(); }
};

class EOutOfResources : public Exception {
public:
    using Exception::Exception;
};

// A date or time part out of its range.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A point in time as days since 1899-12-30 00:00 local time, the fraction being
// the time of day.
struct TDateTime {
    double Value = 0.0;
};

// Both raise EConvertError for a part out of its range.
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int millisecond);
TDateTime operator+(TDateTime date, TDateTime time);
// Breaks the time of day into its parts, rounded to the nearest millisecond.
void DecodeTime(TDateTime value, int& hour, int& minute, int& second, int& millisecond);
void DecodeDate(TDateTime value, int& year, int& month, int& day);

// The current local date and time (from the toolkit state's clock when one
// is set there).
TDateTime Now();

struct TFormatSettings {
    char TimeSeparator = ':';
    char DateSeparator = '/';
};
namespace vcl {
// Reads the toolkit state's settings from the C library's locale (at
// start-up); a locale whose time separator is not a single character gives ':'.
void InitFormatSettings();
// The separator between hour and minute in a C library time format such as
// "%H:%M:%S"; ':' when there is none or it is not a single character.
char TimeSeparatorFromFormat(const char* timeFormat);
} // namespace vcl

// Formats a date-time with a pattern. Elements: "h" / "hh" hour (24-hour clock
// unless the pattern holds "am/pm"), "n" / "nn" minutes, "s" / "ss" seconds,
// "z" milliseconds unpadded, "zz" at least two digits, "zzz" three digits, ":"
// the time separator, "yyyy", "mm", "dd" the date, text in quotes as is.
String FormatDateTime(const String& format, TDateTime value);
String IntToStr(long long value);
