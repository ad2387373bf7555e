/*
 * Offers the timer table as SetTimer and KillTimer; SetTimer refuses a dead window but lets a null
 * one through for a thread timer.
 */
#include "platform/win/timer_table.h"
#include "platform/win/win_log.h"
#include "platform/win/window_table.h"

UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void*)
{
    if (window && !win::Windows().Find(window)) {
        qCDebug(lcWin) << "SetTimer refused:" << window << "is not a window";
        return 0;
    }
    return win::Timers().Set(window, id, elapseMs);
}

BOOL KillTimer(HWND window, UINT_PTR id)
{
    return win::Timers().Kill(window, id) ? TRUE : FALSE;
}
