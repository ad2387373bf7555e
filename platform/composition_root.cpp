// The platform's composition root: the one place that knows every service's
// state. It makes them in one object, destroys them together, and defines
// each service's accessor.
//
// Made in the order Services declares its members (capture first), and so
// destroyed in this order:
//   vcl      menu commands, clock, format settings
//   avifile  the library count, segment limit and write hook; its end
//            waits (bounded) for the recordings still being finished
//            on their writer threads, which touch nothing else
//   win      the wake timer, the message observer, the windows (whose
//            procedures hold capture connections), the timers, the queue
//   gdi      drawing objects, which nothing above holds by the time
//            Shutdown is called
//   capture  capture windows (weak references) and the driver list, last:
//            the connections that the windows held came from its drivers
// Nothing here waits for static destructors.
#include "platform/platform.h"

#include "platform/avifile/avi_library_state.h"
#include "platform/capture/service/capture_state.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/vcl/vcl_state.h"
#include "platform/win/qt_backend.h"
#include "platform/win/win_state.h"

#include <QtGlobal>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

struct Services {
    capture::State capture;
    gdi::ObjectTables gdi;
    win::State win;
    avi::LibraryState avi;
    vcl::State vcl;
};

// A plain pointer, so that no static destructor ever reaches the state: it
// lives from Initialize to Shutdown and no longer.
Services* current = nullptr;

Services& Current()
{
    if (!current)
        qFatal("orvika platform used without a platform state: call platform::Initialize (TApplication::Initialize) "
               "first, and nothing after platform::Shutdown");
    return *current;
}

} // namespace

win::State& win::CurrentState() { return Current().win; }
gdi::ObjectTables& gdi::CurrentTables() { return Current().gdi; }
capture::State& capture::CurrentState() { return Current().capture; }
avi::LibraryState& avi::CurrentLibraryState() { return Current().avi; }
vcl::State& vcl::CurrentState() { return Current().vcl; }

bool platform::AwaitClosingCameras(std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    auto left = [&] {
        return std::max(std::chrono::milliseconds(0),
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()));
    };
    return capture::AwaitClosingCameras(left()) && capture::AwaitControlThreads(left());
}

bool platform::HasState()
{
    return current != nullptr;
}

void platform::Initialize(int argc, char** argv)
{
    if (HasState())
        qFatal("platform::Initialize called twice: call platform::Shutdown before making another platform state");
    win::StartQt(argc, argv);
    current = new Services;
    if (TraceEnabled())
        current->win.messageObserver = TraceObserver();
}

void platform::Shutdown()
{
    if (!HasState())
        qFatal("platform::Shutdown called without a platform state: platform::Initialize was not called, or "
               "Shutdown was called twice");
    // The recordings still being finished may wait for their disk (at most
    // the AVI file service's close bound): the windows already destroyed
    // leave the screen first, so the program looks ended at once.
    win::SyncWithDisplay();
    // Detached first: a destructor that calls back into the platform while
    // the state comes down gets the sentence above, not a half-destroyed
    // table.
    std::unique_ptr<Services> dying(current);
    current = nullptr;
    dying.reset();
}
