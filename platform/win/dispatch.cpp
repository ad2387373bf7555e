#include "platform/win/message_observer.h"
#include "platform/win/window_table.h"

// Keys reach our controls through Qt, and no WM_KEYDOWN is ever posted, so
// there is never a character to make.
BOOL TranslateMessage(const MSG*)
{
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    platform::ObserveMessage(platform::MessageEvent::Dispatched, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    return win::CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
