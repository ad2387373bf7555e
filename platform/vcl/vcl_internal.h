// Helpers shared by the toolkit's sources; Qt may appear here, never in the
// public headers.
#pragma once

#include "platform/vcl/sysutils.h"

#include <QString>

#include <functional>

namespace vcl {
// Runs an event handler for a dispatched message. An exception that escapes it
// goes to Application->HandleException, and the caller carries on.
void RunGuarded(const std::function<void()>& handler);

inline QString ToQString(const String& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Catches SIGINT, SIGTERM and SIGHUP and calls `onSignal` on the UI thread, from the
// event processing of the next peek or wait. Installed once.
void InstallSignalHandling(std::function<void()> onSignal);
// A write to a closed pipe (stderr into `| head -1`, a terminal gone) fails
// with EPIPE instead of ending the program in the middle of a recording.
void IgnoreClosedPipes();
} // namespace vcl
