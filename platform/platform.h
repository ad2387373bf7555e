// The platform's lifetime: Initialize makes every service's state, Shutdown
// destroys them. Between the two, each service reaches its own state through
// its own accessor (win/win_state.h, gdi/gdi_objects.h,
// capture/service/capture_state.h, avifile/avi_library_state.h,
// vcl/vcl_state.h); only the composition root (composition_root.cpp) knows them all.
//
// A few things stay process-wide, each beside its code with the reason: the
// Qt application and its arguments (one per process), the dispatcher that
// other threads wake, the signal pipe (a signal handler reaches nothing
// else), GStreamer's one-time initialisation, the toolkit's Application
// object that the program names, and the desktop notices' thread
// (notify/desktop_notices.h: camera workers tell it news after the state
// is gone).
//
// Handles do not outlive the state that issued them: a handle kept across a
// shutdown names nothing, or something else, in the next state. Tests make
// and destroy a platform per test, so each starts from an empty one.
#pragma once

#include <chrono>

namespace platform {

// Makes the process's Qt application if there is none yet, then a fresh
// state for every service. Every other call of the platform expects one, on
// the UI thread. Making a second while one lives is a programming error.
void Initialize(int argc, char** argv);
// Destroys the services' state. The toolkit's objects that hold handles
// (forms, bitmaps, timers) must be gone first; the application object frees
// its forms and then calls this when its run ends.
void Shutdown();
bool HasState();
// After Shutdown: waits, up to `bound`, for the threads still closing
// cameras (each connection's worker closes its camera on its own, and a
// camera whose STREAMOFF or close hangs holds it there); false when one is
// still in a camera's call then.
bool AwaitClosingCameras(std::chrono::milliseconds bound);

} // namespace platform
