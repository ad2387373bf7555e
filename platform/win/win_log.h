// Logging for the window layer. Off by default; turn it on with
// QT_LOGGING_RULES="orvika.win.debug=true" to see what the layer refuses
// (dead windows, refused timers) even where the caller ignores the result.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcWin)
