/*
 * Passes what happens to messages to the observer held in the current platform state, and builds
 * the observer that logs posts and dispatches.
 */
#include "platform/win/message_observer.h"

#include "platform/win/win_state.h"

#include <QLoggingCategory>

#include <chrono>

namespace platform {

namespace {

Q_LOGGING_CATEGORY(lcTrace, "orvika.win.trace", QtWarningMsg)

const char* TraceName(MessageEvent event)
{
    return event == MessageEvent::Posted ? "post" : "dispatch";
}

} // namespace

void ObserveMessage(MessageEvent event, HWND window, UINT message, WPARAM wParam, LPARAM lParam, LRESULT result)
{
    const MessageObserver& observer = win::CurrentState().messageObserver;
    if (observer)
        observer(ObservedMessage{event, window, message, wParam, lParam, result});
}

bool TraceEnabled()
{
    // The category starts at the warning level, so this is false until a logging rule enables
    // debug output.
    return lcTrace().isDebugEnabled();
}

MessageObserver TraceObserver()
{
    return [](const ObservedMessage& m) {
        // Procedure calls and returns stop here, so TraceName has just two events to tell apart.
        if (m.event != MessageEvent::Posted && m.event != MessageEvent::Dispatched)
            return;
        if (m.message == WM_TIMER)
            return;
        using namespace std::chrono;
        const auto us = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
        qCDebug(lcTrace, "%s 0x%04x %lld", TraceName(m.event), unsigned(m.message), static_cast<long long>(us));
    };
}

} // namespace platform
