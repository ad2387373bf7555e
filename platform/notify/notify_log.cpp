#include "platform/notify/notify_log.h"

// Silent by default: what became of a notification (no session bus, no
// notification service, the service's errors) is for QT_LOGGING_RULES; the
// lines on stderr are the program's word, the bubbles only a copy of it.
Q_LOGGING_CATEGORY(lcNotify, "orvika.notify", QtWarningMsg)
