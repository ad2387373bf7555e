// The Qt side of the message loop: the application object, the UI thread's
// event dispatcher, and the two ways a loop hands control to Qt.
#pragma once

#include <chrono>
#include <optional>

namespace win {
// Makes the process's Qt application, once, and notes its UI thread's event
// dispatcher for WakeMessageLoop.
void StartQt(int argc, char** argv);

// Lets Qt handle what is pending (input, painting, posted Qt events) without
// blocking.
void PumpQtEvents();
// Blocks in Qt's dispatcher until it has handled something or has been woken;
// with a deadline, a precise timer wakes it then at the latest.
void BlockInQt(std::optional<std::chrono::steady_clock::time_point> deadline);
// Brings the display up to date with what Qt has done (windows destroyed
// are gone from the screen) before the process does something that may
// take a while without handling events.
void SyncWithDisplay();
} // namespace win
