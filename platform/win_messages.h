// Windows, the UI thread's message queue and timers.
//
// A window is an id in a table of live windows, with a procedure that handles
// its messages and an optional parent; destroying a window destroys its
// children first. There is one message queue, owned by the UI thread. Qt is
// only the backend for input and drawing: a peek lets Qt process its pending
// window-system events without blocking, and whatever the user does on a
// control is posted to this queue. Handlers run only from DispatchMessageA or
// SendMessageA, never from inside Qt's own event processing.
//
// Nesting: a handler may itself peek and dispatch (a capture sequence's yield
// callback, a modal loop). Everything stays on the UI thread.
#pragma once

#include "platform/win_types.h"

#include <functional>

inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_CREATE = 0x0001;
inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_PAINT = 0x000F;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_COMMAND = 0x0111;
inline constexpr UINT WM_TIMER = 0x0113;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;

inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;

inline constexpr UINT VK_BACK = 0x08;
inline constexpr UINT VK_TAB = 0x09;
inline constexpr UINT VK_RETURN = 0x0D;
inline constexpr UINT VK_ESCAPE = 0x1B;
inline constexpr UINT VK_SPACE = 0x20;

struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};

// A window procedure. A std::function so that a C++ object can own a window
// and handle its messages with a bound member.
using WNDPROC = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

BOOL DestroyWindow(HWND window);
BOOL IsWindow(HWND window);
HWND GetParent(HWND window);
BOOL IsWindowVisible(HWND window);
// Paints the window at once if it needs painting. Harmless on a dead handle.
BOOL UpdateWindow(HWND window);

// Calls the window's procedure at once and returns its result; 0 for a dead
// window.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Appends a message to the queue and wakes a waiting loop. A null window
// makes a thread message; a dead window refuses the post (FALSE). Safe to
// call from the UI thread only.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);

// Lets Qt handle its pending events without blocking, then looks at the
// queue: posted messages first, in order; when none waits, one due timer as
// WM_TIMER. With PM_REMOVE at most one message is removed. Filters: a null
// window and a 0..0 range mean any. Returns non-zero when a message was found.
BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags);
// Waits (blocking in Qt's dispatcher, no busy loop) until a message is there,
// then removes it. Returns 0 for WM_QUIT, non-zero otherwise.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax);
// Blocks until something may have arrived: an input event, a due timer, a
// posted message, or a wake-up from another thread. May return spuriously.
BOOL WaitMessage();
// Makes nothing: the platform's controls take their keys through Qt and post
// no WM_KEYDOWN. Returns FALSE.
BOOL TranslateMessage(const MSG* msg);
// Calls the target window's procedure; does nothing for a thread message or a
// dead window. Returns the procedure's result.
LRESULT DispatchMessageA(const MSG* msg);

// Timers. A due timer yields one WM_TIMER (wParam = id) for its window, only
// when no posted message waits, and never more than one pending per timer.
// Setting an existing (window, id) again changes its interval. Intervals under
// 10 ms count as 10 ms. A window timer needs a non-zero id; a null window makes
// a thread timer whose id the platform picks. Returns the id, or 0 when the
// platform refuses the timer (dead window, id 0, too many timers).
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, void* reserved = nullptr);
BOOL KillTimer(HWND window, UINT_PTR id);

// The platform's own calls, beside the Windows-named ones above.
namespace win {

// Creates a window with the given procedure. The procedure receives WM_CREATE
// before this returns. A child is destroyed with its parent. Returns null when
// the parent names no live window (a null parent makes a top-level window), or
// when the procedure answers WM_CREATE with -1 (the window is then destroyed).
HWND CreateWindowWithProc(const char* title, DWORD style, int x, int y, int width, int height,
    HWND parent, UINT id, WNDPROC proc);

// Wakes a thread blocked in WaitMessage or GetMessageA. Safe from any thread.
void WakeMessageLoop();

// Runs a nested loop over the same queue until `done` says so or a quit
// message arrives (which is posted again for the outer loop). Timer ticks and
// other messages go on being dispatched while it runs.
void RunModalLoop(const std::function<bool()>& done);

} // namespace win
