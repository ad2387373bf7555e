// SIGINT, SIGTERM and SIGHUP (the terminal closed, the session ended) become
// a close request on the UI thread, so a recording is finished either way.
// SIGQUIT keeps its default: whoever sends it wants the core dump. The handler
// only writes a byte to a pipe (async-signal-safe); a socket notifier on the
// other end wakes Qt's dispatcher and runs the reaction from the event loop.
#include "platform/vcl/vcl_internal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Process-wide on purpose: a signal handler can reach nothing but static
// storage, and the handlers are installed once for the process.
int signalPipe[2] = {-1, -1};

void OnSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = saved;
}

void Drain()
{
    char buffer[64];
    while (read(signalPipe[0], buffer, sizeof buffer) > 0) {
    }
}

} // namespace

void vcl::InstallSignalHandling(std::function<void()> onSignal)
{
    if (signalPipe[0] >= 0 || pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, [onSignal = std::move(onSignal)] {
        Drain();
        onSignal();
    });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void vcl::IgnoreClosedPipes()
{
    std::signal(SIGPIPE, SIG_IGN);
}
