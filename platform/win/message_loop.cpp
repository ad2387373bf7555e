#include "platform/win/message_queue.h"
#include "platform/win/message_time.h"
#include "platform/win/message_observer.h"
#include "platform/win/qt_backend.h"
#include "platform/win/timer_table.h"
#include "platform/win/win_log.h"
#include "platform/win/window_table.h"

namespace {

bool TakeMessage(const MessageFilter& filter, Removal removal, MSG* msg)
{
    if (win::Queue().Take(filter, removal, msg))
        return true;
    return win::Timers().TakeDue(filter, removal, TimerTable::Clock::now(), msg);
}

bool MessageReady(const MessageFilter& filter)
{
    MSG unused;
    return win::Queue().HasMatch(filter) || win::Timers().TakeDue(filter, Removal::Keep, TimerTable::Clock::now(), &unused);
}

// Blocks only when nothing the filter accepts is ready. Must not pump Qt
// before blocking: a non-blocking pass would swallow a wake-up from another
// thread that arrived since the caller last looked.
void WaitFor(const MessageFilter& filter)
{
    if (MessageReady(filter))
        return;
    win::BlockInQt(win::Timers().EarliestDue(filter));
}

void Append(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    platform::ObserveMessage(platform::MessageEvent::Posted, window, message, wParam, lParam);
    win::Queue().Append(MSG{window, message, wParam, lParam, win::MessageTime(), POINT{0, 0}});
    // Qt's dispatcher does not count our queue as work: without the wake-up a
    // loop blocked in it would sleep on a message that is already there.
    win::WakeMessageLoop();
}

} // namespace

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (window && !IsWindow(window)) {
        qCDebug(lcWin) << "PostMessage to" << window << "refused: not a window; message" << message;
        return FALSE;
    }
    Append(window, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    Append(nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0);
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    win::PumpQtEvents();
    const Removal removal = removeFlags & PM_REMOVE ? Removal::Remove : Removal::Keep;
    return TakeMessage(MessageFilter{window, filterMin, filterMax}, removal, msg) ? TRUE : FALSE;
}

BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax)
{
    const MessageFilter filter{window, filterMin, filterMax};
    while (!PeekMessageA(msg, window, filterMin, filterMax, PM_REMOVE))
        WaitFor(filter);
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL WaitMessage()
{
    WaitFor(MessageFilter{});
    return TRUE;
}
