/*
 * Writes one stderr line per traced message once the environment variable is set.
 */
#include "platform/win/message_trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

bool TraceOn()
{
    // Presence alone counts, even with an empty value; changes after the first call have no
    // effect.
    static const bool on = std::getenv("ORVIKA_TRACE_MESSAGES") != nullptr;
    return on;
}

} // namespace

void TraceMessage(const char* event, UINT message)
{
    if (!TraceOn())
        return;
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
    std::fprintf(stderr, "orvika-trace %s 0x%04x %lld\n", event, unsigned(message), static_cast<long long>(us));
}
