#include "platform/capture/capture_logging.h"

// Only info and debug messages are written to it, so QtWarningMsg keeps it
// silent unless a logging rule asks for it.
Q_LOGGING_CATEGORY(lcCapture, "orvika.capture", QtWarningMsg)
