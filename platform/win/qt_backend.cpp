#include "platform/win/qt_backend.h"

#include "platform/platform.h"
#include "platform/win/win_state.h"
#include "platform/win_messages.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QGuiApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// QApplication keeps references to argc and argv for its whole life, and
// there is one QApplication per process: its arguments are the process's
// too, not a platform state's.
struct ApplicationArguments {
    std::vector<std::string> strings;
    std::vector<char*> pointers;
    int count = 0;
};

ApplicationArguments& Arguments()
{
    static ApplicationArguments arguments;
    return arguments;
}

void KeepArguments(int argc, char** argv)
{
    ApplicationArguments& kept = Arguments();
    for (int i = 0; i < argc && argv && argv[i]; ++i)
        kept.strings.emplace_back(argv[i]);
    if (kept.strings.empty())
        kept.strings.emplace_back("orvika");
    for (std::string& s : kept.strings)
        kept.pointers.push_back(s.data());
    kept.pointers.push_back(nullptr);
    kept.count = static_cast<int>(kept.strings.size());
}

// Written once on the UI thread, read by any thread that wakes the loop.
// Process-wide: a camera thread may wake the loop while no platform state
// exists, and must not read the state's pointer while the UI thread swaps it.
std::atomic<QAbstractEventDispatcher*> uiDispatcher{nullptr};

QTimer& WakeTimer()
{
    std::unique_ptr<QTimer>& timer = win::CurrentState().wakeTimer;
    if (!timer) {
        timer = std::make_unique<QTimer>();
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
    }
    return *timer;
}

int MillisecondsUntil(std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    const auto left = ceil<milliseconds>(deadline - steady_clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24LL * 3600 * 1000));
}

void RequireApplication(const char* caller)
{
    if (!QCoreApplication::instance())
        qFatal("%s: the platform was used before platform::Initialize made its Qt application", caller);
}

} // namespace

void win::StartQt(int argc, char** argv)
{
    if (!QCoreApplication::instance()) {
        KeepArguments(argc, argv);
        // Qt allows one application object per process, so it outlives any
        // one platform state; it is never destroyed, and so never by a static
        // destructor either.
        static QApplication* application = new QApplication(Arguments().count, Arguments().pointers.data());
        (void)application;
    }
    if (!uiDispatcher.load())
        uiDispatcher.store(QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()));
}

// A camera thread may wake the loop before the application exists or after
// the state is gone; there is then no loop to wake.
void win::WakeMessageLoop()
{
    if (QAbstractEventDispatcher* dispatcher = uiDispatcher.load())
        dispatcher->wakeUp();
}

void win::SyncWithDisplay()
{
    if (QCoreApplication::instance())
        QGuiApplication::sync();
}

void win::PumpQtEvents()
{
    RequireApplication("PeekMessage");
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void win::BlockInQt(std::optional<std::chrono::steady_clock::time_point> deadline)
{
    RequireApplication("WaitMessage");
    if (deadline)
        WakeTimer().start(MillisecondsUntil(*deadline));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    // A handler among those events may have shut the platform down.
    if (platform::HasState() && win::CurrentState().wakeTimer)
        win::CurrentState().wakeTimer->stop();
}
