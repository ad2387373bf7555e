// The time stamp put into MSG::time: milliseconds of the monotonic clock,
// wrapping like a 32-bit tick count.
#pragma once

#include "platform/win_types.h"

namespace win {
DWORD MessageTime();
} // namespace win
