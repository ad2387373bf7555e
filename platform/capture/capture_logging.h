// The capture service's log category ("orvika.capture"): what the
// application never shows. Its warnings, the reports of a failing camera, are
// on by default; the drivers found, the modes offered and opened are info,
// shown with QT_LOGGING_RULES="orvika.capture=true".
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcCapture)
