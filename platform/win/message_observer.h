// The window layer's one observer hook. It is told of every message posted,
// every message dispatched, and every call of a window procedure (before, and
// after with its result), whichever way the procedure was reached. The message
// trace (category "orvika.win.trace") is one observer; tests install their
// own to see what reached a window and what it answered. Calls nest as the
// procedures do: a Called is closed by the next Returned at the same depth.
#pragma once

#include "platform/win_messages.h"

#include <functional>

namespace platform {

enum class MessageEvent { Posted, Dispatched, Called, Returned };

struct ObservedMessage {
    MessageEvent event;
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result; // Returned only
};

using MessageObserver = std::function<void(const ObservedMessage&)>;

// Tells the current state's observer, if there is one.
void ObserveMessage(MessageEvent event, HWND window, UINT message, WPARAM wParam, LPARAM lParam,
    LRESULT result = 0);

// The observer that writes the trace: posts and dispatches (timer messages,
// made by the peek rather than posted, left out) with the monotonic clock in
// microseconds, for measuring how long input waits before its handler runs:
//   orvika.win.trace: post 0x8001 1234567890
//   orvika.win.trace: dispatch 0x8001 1234568012
// Installed by Initialize when QT_LOGGING_RULES="orvika.win.trace.debug=true".
MessageObserver TraceObserver();
bool TraceEnabled();

} // namespace platform
