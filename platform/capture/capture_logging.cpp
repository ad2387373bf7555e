#include "platform/capture/capture_logging.h"

// Warnings are on by default: they are the one-line reports of a failing
// camera (camera_problems.h). Info and debug, what was found and chosen,
// stay silent unless a logging rule asks for them.
Q_LOGGING_CATEGORY(lcCapture, "orvika.capture", QtWarningMsg)
