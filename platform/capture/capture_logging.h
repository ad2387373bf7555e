// The capture service's log category ("orvika.capture", off by default):
// what the application never shows, such as the drivers found and why a
// pipeline failed. Enable with QT_LOGGING_RULES="orvika.capture=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCapture)
