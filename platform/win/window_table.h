// Live windows by handle. A handle is an id cast to HWND; ids are never
// reused, so a stale handle never names a newer window.
//
// Procedures may create and destroy windows while they run, which changes the
// table: a WindowRecord pointer is valid only until the next call into a
// procedure. Callers copy what they need (the procedure, a list of children)
// before calling one.
#pragma once

#include "platform/win_messages.h"

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

struct WindowRecord {
    std::string title;
    DWORD style = 0;
    RECT rect{};
    HWND parent = nullptr;
    UINT id = 0;
    std::shared_ptr<const WNDPROC> proc;
    std::vector<HWND> children;
    // Set while DestroyWindow runs for this window, so that a procedure
    // destroying it again, or a parent destroying its children, leaves it be.
    bool destroying = false;
};

class WindowTable {
public:
    HWND Add(WindowRecord record);
    WindowRecord* Find(HWND window);
    // Forgets the window: detaches it from its parent and orphans any children
    // still alive.
    void Remove(HWND window);

private:
    std::unordered_map<std::uintptr_t, WindowRecord> windows_;
    std::uintptr_t nextId_ = 0x10000;
};

namespace win {
WindowTable& Windows();

// Calls the window's procedure; 0 when the window is dead or has none.
LRESULT CallWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
} // namespace win
