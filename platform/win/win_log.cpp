/*
 * Defines the window layer's log category, silent below warnings by default.
 */
#include "platform/win/win_log.h"

Q_LOGGING_CATEGORY(lcWin, "orvika.win", QtWarningMsg)
