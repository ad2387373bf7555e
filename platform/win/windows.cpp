/*
 * Creates, destroys and queries windows on top of the window table. Creation adds the record first
 * and then sends WM_CREATE, so the procedure can already use its handle. Destruction marks the
 * window, destroys its children, sends WM_DESTROY, then drops timers and record. Because
 * procedures can change the table, handles are looked up again after they run.
 */
#include "platform/win/timer_table.h"
#include "platform/win/win_log.h"
#include "platform/win/window_table.h"

#include <vector>

namespace {

// The result of WM_CREATE by which a procedure refuses its window.
constexpr LRESULT kCreateRefused = -1;

// Returns a copy, because destroying a child edits the parent's own list. Children already being
// destroyed are left out, or the loop in DestroyChildren would never end for them.
std::vector<HWND> ChildrenToDestroy(HWND window)
{
    std::vector<HWND> result;
    if (const WindowRecord* record = win::Windows().Find(window)) {
        for (HWND child : record->children) {
            const WindowRecord* childRecord = win::Windows().Find(child);
            if (childRecord && !childRecord->destroying)
                result.push_back(child);
        }
    }
    return result;
}

// Repeats until none is left, since a procedure may create children while
// its siblings are being destroyed.
void DestroyChildren(HWND window)
{
    for (auto children = ChildrenToDestroy(window); !children.empty(); children = ChildrenToDestroy(window)) {
        for (HWND child : children)
            DestroyWindow(child);
    }
}

} // namespace

HWND win::CreateWindowWithProc(const char* title, DWORD style, int x, int y, int width, int height, HWND parent,
    UINT id, WNDPROC proc)
{
    if (parent && !win::Windows().Find(parent)) {
        qCDebug(lcWin) << "CreateWindow refused: parent" << parent << "is not a window";
        return nullptr;
    }
    WindowRecord record;
    record.title = title ? title : "";
    record.style = style;
    // Position and size become edges: x 10 and width 100 give right 110.
    record.rect = RECT{x, y, x + width, y + height};
    record.parent = parent;
    record.id = id;
    record.proc = std::make_shared<const WNDPROC>(std::move(proc));
    const HWND window = win::Windows().Add(std::move(record));
    if (win::CallWindowProcedure(window, WM_CREATE, 0, 0) == kCreateRefused) {
        qCDebug(lcWin) << "CreateWindow: WM_CREATE refused window" << window;
        DestroyWindow(window);
    }
    // The procedure may have destroyed its own window during WM_CREATE, even without refusing it,
    // so the handle is returned only if still live.
    return win::Windows().Find(window) ? window : nullptr;
}

BOOL DestroyWindow(HWND window)
{
    WindowRecord* record = win::Windows().Find(window);
    if (!record || record->destroying) {
        qCDebug(lcWin) << "DestroyWindow ignored:" << window << (record ? "is being destroyed" : "is not a window");
        return FALSE;
    }
    // Set before any procedure runs, so that a nested DestroyWindow on this window returns FALSE.
    record->destroying = true;
    DestroyChildren(window);
    win::CallWindowProcedure(window, WM_DESTROY, 0, 0);
    // The WM_DESTROY handler may have created new children.
    DestroyChildren(window);
    // Timers go after the last procedure call, since a handler could still set one while the
    // window is live.
    win::Timers().KillAll(window);
    win::Windows().Remove(window);
    return TRUE;
}

BOOL IsWindow(HWND window)
{
    return win::Windows().Find(window) ? TRUE : FALSE;
}

HWND GetParent(HWND window)
{
    const WindowRecord* record = win::Windows().Find(window);
    return record ? record->parent : nullptr;
}

BOOL IsWindowVisible(HWND window)
{
    // Every ancestor must be visible too: a visible child of a hidden parent gives FALSE.
    for (const WindowRecord* record = win::Windows().Find(window); record; record = win::Windows().Find(record->parent)) {
        if (!(record->style & WS_VISIBLE))
            return FALSE;
        if (!record->parent)
            return TRUE;
    }
    return FALSE;
}

BOOL UpdateWindow(HWND window)
{
    // Our windows are painted by Qt's own repaint; there is nothing to flush.
    return IsWindow(window);
}

LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!win::Windows().Find(window)) {
        qCDebug(lcWin) << "SendMessage to" << window << "dropped: not a window; message" << message;
        return 0;
    }
    // Runs the procedure directly, ahead of anything queued, and returns its answer.
    return win::CallWindowProcedure(window, message, wParam, lParam);
}
