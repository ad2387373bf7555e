/*
 * Defines the log category, whose QtWarningMsg threshold keeps debug messages silent by default.
 */
#include "platform/avifile/avi_log.h"

Q_LOGGING_CATEGORY(lcAviFile, "orvika.avifile", QtWarningMsg)
