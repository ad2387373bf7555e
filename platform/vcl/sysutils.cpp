// Number formatting.
#include "platform/vcl/sysutils.h"

String IntToStr(long long value)
{
    // Gives plain decimal digits with no grouping: -1200 becomes "-1200".
    return std::to_string(value);
}
