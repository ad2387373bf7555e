// Everything the platform keeps between calls, in one object: the window
// table, the message queue, the timers, the drawing-object tables, the
// capture windows and the driver list, the toolkit's menu commands, the AVI
// file service's counts and write hook, the locale's date and time
// separators.
//
// A few things stay process-wide, each beside its code with the reason: the
// Qt application and its arguments (one per process), the dispatcher that
// other threads wake, the signal pipe (a signal handler reaches nothing
// else), GStreamer's one-time initialisation and the toolkit's Application
// object that the program names.
//
// platform::Initialize makes it and platform::Shutdown destroys it, in the
// order its members are declared below, reversed: capture windows and windows
// (whose procedures hold capture connections) go before the drivers those
// connections came from, and drawing objects go last. Nothing here waits for
// static destructors. Tests make and destroy one per test, so each starts
// from an empty platform.
//
// Handles do not outlive the state that issued them: a handle kept across a
// shutdown names nothing, or something else, in the next state.
#pragma once

#include "platform/avifile/avi_library_state.h"
#include "platform/capture/capture_driver.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/vcl/sysutils.h"
#include "platform/win/message_observer.h"
#include "platform/win/message_queue.h"
#include "platform/win/timer_table.h"
#include "platform/win/window_table.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QTimer;
class TMenuItem;
struct CaptureWindowState;

namespace platform {

// The toolkit's menu commands: a chosen item posts WM_COMMAND with its number
// to one hidden window, whose procedure looks the item up here.
struct MenuCommands {
    std::map<WPARAM, TMenuItem*> items;
    HWND window = nullptr;
    WPARAM next = 100;
};

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Filled from FindSystemCaptureDrivers() on first use (the device
    // monitor is slow, and most of a run may never need it); a test puts its
    // own list here before it connects.
    std::optional<std::vector<std::shared_ptr<CaptureDriver>>> captureDrivers;
    gdi::ObjectTables gdi;
    MessageQueue queue;
    TimerTable timers;
    WindowTable windows;
    std::map<HWND, std::weak_ptr<CaptureWindowState>> captureWindows;
    MenuCommands menus;
    // Told of every post, dispatch and procedure call (see message_observer.h).
    MessageObserver messageObserver;
    // Where Now() reads the time; empty for the system clock.
    std::function<TDateTime()> clock;
    // Filled from the C library's locale by InitFormatSettings.
    TFormatSettings formatSettings;
    avi::LibraryState avi;
    // Ends a wait for messages at the next timer's due time; made on the
    // first wait.
    std::unique_ptr<QTimer> wakeTimer;
};

// Makes the process's Qt application if there is none yet, then a fresh
// state. Every other call of the platform expects one, on the UI thread.
// Making a second state while one lives is a programming error.
void Initialize(int argc, char** argv);
// Destroys the state. The toolkit's objects that hold handles (forms,
// bitmaps, timers) must be gone first; the application object frees its forms
// and then calls this when its run ends.
void Shutdown();

// The state made by Initialize. Using the platform without one is a
// programming error and ends the process with a sentence saying so.
State& CurrentState();
bool HasState();

} // namespace platform
