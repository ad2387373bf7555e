// Debug log of the AVI file service ("orvika.avifile", off by default): the
// application ignores most failures, so the service says here why one happened.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAviFile)
