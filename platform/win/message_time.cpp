/*
 * Cuts monotonic milliseconds to a DWORD, so 4294967296 becomes 0.
 */
#include "platform/win/message_time.h"

#include <chrono>

DWORD win::MessageTime()
{
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
