/*
 * Stores window records under increasing ids, keeps parent and child links in step, and runs
 * window procedures. Add and Remove update both ends of each link.
 */
#include "platform/win/window_table.h"

#include "platform/win/win_state.h"

#include <algorithm>

namespace {

std::uintptr_t IdOf(HWND window)
{
    return reinterpret_cast<std::uintptr_t>(window);
}

} // namespace

HWND WindowTable::Add(WindowRecord record)
{
    const std::uintptr_t id = nextId_++;
    const HWND window = reinterpret_cast<HWND>(id);
    // A null parent finds nothing, since ids start at 0x10000, and the window becomes top-level.
    if (WindowRecord* parent = Find(record.parent))
        parent->children.push_back(window);
    windows_.emplace(id, std::move(record));
    return window;
}

WindowRecord* WindowTable::Find(HWND window)
{
    auto it = windows_.find(IdOf(window));
    return it == windows_.end() ? nullptr : &it->second;
}

void WindowTable::Remove(HWND window)
{
    auto it = windows_.find(IdOf(window));
    if (it == windows_.end())
        return;
    if (WindowRecord* parent = Find(it->second.parent))
        std::erase(parent->children, window);
    // Children outlive the record here, so their parent is cleared, or walks up the chain would
    // meet a dead handle.
    for (HWND child : it->second.children) {
        if (WindowRecord* record = Find(child))
            record->parent = nullptr;
    }
    windows_.erase(it);
}

WindowTable& win::Windows()
{
    return win::CurrentState().windows;
}

LRESULT win::CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const WindowRecord* record = win::Windows().Find(window);
    // Leaving before the observer is told keeps each Called paired with a Returned when the
    // procedure returns normally.
    if (!record || !record->proc || !*record->proc)
        return 0;
    // Hold the procedure itself: the record may vanish while it runs.
    const std::shared_ptr<const WNDPROC> proc = record->proc;
    platform::ObserveMessage(platform::MessageEvent::Called, window, message, wParam, lParam);
    const LRESULT result = (*proc)(window, message, wParam, lParam);
    platform::ObserveMessage(platform::MessageEvent::Returned, window, message, wParam, lParam, result);
    return result;
}
