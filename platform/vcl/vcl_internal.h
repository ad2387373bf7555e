// Helpers shared by the toolkit's sources; Qt may appear here, never in the
// public headers.
#pragma once

#include "platform/vcl/sysutils.h"

#include <QString>

#include <exception>
#include <functional>

namespace vcl {
// Runs an event handler for a dispatched message. An exception that escapes it
// goes to the escaped-exception handler, and the caller carries on.
void RunGuarded(const std::function<void()>& handler);
// Where RunGuarded sends an exception: the application object installs its
// HandleException here when it is made (without one, the text goes to
// stderr). The controls and forms that run handlers need not know the
// application.
using EscapedExceptionHandler = void (*)(const std::exception& e);
void SetEscapedExceptionHandler(EscapedExceptionHandler handler);

// A property setter: an unchanged value does nothing; a new one is stored,
// then `changed` runs (to resize, recreate, restart or repaint).
template <class T, class Changed>
void SetProperty(T& field, const T& value, Changed&& changed)
{
    if (field == value)
        return;
    field = value;
    changed();
}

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
