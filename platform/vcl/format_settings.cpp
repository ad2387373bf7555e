// The time separator of the user's locale, read once at start-up.
#include "platform/vcl/sysutils.h"

#include "platform/vcl/vcl_state.h"

#include <clocale>
#include <cstring>
#include <langinfo.h>

namespace {

// Directives of strftime that stand for the hour alone.
bool IsHourDirective(char c)
{
    return c == 'H' || c == 'I' || c == 'k' || c == 'l';
}

} // namespace

char vcl::TimeSeparatorFromFormat(const char* timeFormat)
{
    if (!timeFormat)
        return ':';
    // %T and %R are "%H:%M:%S" and "%H:%M".
    for (const char* p = timeFormat; *p; ++p) {
        if (*p != '%' || !p[1])
            continue;
        const char directive = p[1];
        if (directive == 'T' || directive == 'R' || directive == 'r')
            return ':';
        if (!IsHourDirective(directive)) {
            ++p;
            continue;
        }
        const char* separator = p + 2;
        const char* end = std::strchr(separator, '%');
        if (!end)
            return ':';
        // A UTF-8 character of several bytes is not a single character.
        const bool single = end - separator == 1 && static_cast<unsigned char>(*separator) < 0x80;
        return single ? *separator : ':';
    }
    return ':';
}

void vcl::InitFormatSettings()
{
    std::setlocale(LC_TIME, "");
    vcl::CurrentState().formatSettings.TimeSeparator = vcl::TimeSeparatorFromFormat(nl_langinfo(T_FMT));
}
