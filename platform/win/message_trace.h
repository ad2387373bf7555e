// Opt-in trace of posted messages, for measuring how long input waits before
// its handler runs: with ORVIKA_TRACE_MESSAGES set, every posted message is
// written to stderr when it is posted and again when it is dispatched, with
// the monotonic clock in microseconds:
//   orvika-trace post 0x8001 1234567890
//   orvika-trace dispatch 0x8001 1234568012
// Timer messages are made by the peek, not posted, and are left out. Off, it
// costs one test of a flag read once.
#pragma once

#include "platform/win_types.h"

void TraceMessage(const char* event, UINT message);
