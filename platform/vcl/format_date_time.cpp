// FormatDateTime: the toolkit's date-time patterns.
#include "platform/vcl/sysutils.h"

#include "platform/vcl/vcl_state.h"

#include <cctype>
#include <cstring>
#include <cstdio>
#include <strings.h>

namespace {

// Expands a date-time pattern in one pass from left to right. FormatDateTime decodes the value
// into Parts, then at each position copies quoted text, an am/pm marker, a run of one field letter
// or a single character, and moves past what it used. HasAmPm looks through the whole pattern
// beforehand, because a marker at the end changes how an hour at the start is written.
struct Parts {
    int year, month, day, hour, minute, second, ms;
};

// The width is a minimum: 7 in width 2 gives 07, while 123 in width 1 stays 123.
String Padded(int value, int width)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*d", width, value);
    return text;
}

bool StartsWithNoCase(const String& text, std::size_t at, const char* prefix)
{
    return strncasecmp(text.c_str() + at, prefix, std::strlen(prefix)) == 0;
}

bool HasAmPm(const String& format)
{
    for (std::size_t i = 0; i < format.size(); ++i)
        if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p"))
            return true;
    return false;
}

// Letter case is ignored, so Hh is one run of two.
std::size_t RunLength(const String& format, std::size_t at)
{
    const int letter = std::tolower(static_cast<unsigned char>(format[at]));
    std::size_t end = at;
    while (end < format.size() && std::tolower(static_cast<unsigned char>(format[end])) == letter)
        ++end;
    return end - at;
}

// The am/pm marker as written in the pattern: "AM/PM" gives "PM", "a/p" "p".
String Marker(const String& format, std::size_t at, std::size_t length, bool afternoon)
{
    // The halves on either side of the slash are equally long: length 5 gives 2, so PM starts at
    // offset 3; length 3 gives 1, so p is at offset 2.
    const std::size_t half = (length - 1) / 2;
    return afternoon ? format.substr(at + half + 1, half) : format.substr(at, half);
}

String Field(char letter, std::size_t count, const Parts& p, bool twelveHour)
{
    switch (letter) {
    case 'h': {
        // On the twelve-hour clock 0 and 12 both become 12, and 15 becomes 3.
        int hour = twelveHour ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
        return Padded(hour, count >= 2 ? 2 : 1);
    }
    case 'n':
        return Padded(p.minute, count >= 2 ? 2 : 1);
    case 's':
        return Padded(p.second, count >= 2 ? 2 : 1);
    case 'z':
        return Padded(p.ms, count >= 3 ? 3 : int(count));
    case 'm':
        return Padded(p.month, count >= 2 ? 2 : 1);
    case 'd':
        return Padded(p.day, count >= 2 ? 2 : 1);
    case 'y':
        return count <= 2 ? Padded(p.year % 100, 2) : Padded(p.year, 4);
    }
    return {};
}

bool IsFieldLetter(char c)
{
    return std::strchr("hnszmdy", c) != nullptr;
}

} // namespace

String FormatDateTime(const String& format, TDateTime value)
{
    Parts p{};
    DecodeDate(value, p.year, p.month, p.day);
    DecodeTime(value, p.hour, p.minute, p.second, p.ms);
    const bool twelveHour = HasAmPm(format);
    const TFormatSettings& settings = vcl::CurrentState().formatSettings;
    String out;
    for (std::size_t i = 0; i < format.size();) {
        const char c = format[i];
        const char lower = char(std::tolower(static_cast<unsigned char>(c)));
        if (c == '\'' || c == '"') {
            const std::size_t close = format.find(c, i + 1);
            // Without a closing quote the rest of the pattern is literal. For 'at' at position 0,
            // close is 3, two characters are copied and i moves to 4.
            const std::size_t end = close == String::npos ? format.size() : close;
            out += format.substr(i + 1, end - i - 1);
            i = close == String::npos ? end : end + 1;
        } else if (StartsWithNoCase(format, i, "am/pm") || StartsWithNoCase(format, i, "a/p")) {
            // The marker is consumed whole, so its m is not read as a month nor its slash as a
            // date separator.
            const std::size_t length = StartsWithNoCase(format, i, "am/pm") ? 5 : 3;
            out += Marker(format, i, length, p.hour >= 12);
            i += length;
        } else if (IsFieldLetter(lower)) {
            const std::size_t count = RunLength(format, i);
            out += Field(lower, count, p, twelveHour);
            i += count;
        } else {
            out += c == ':' ? settings.TimeSeparator : c == '/' ? settings.DateSeparator : c;
            ++i;
        }
    }
    return out;
}
