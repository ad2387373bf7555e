// The AVI file service's log category ("orvika.avifile"). Its warnings are
// the lines the service says when a recording cannot be made or go on
// (file_problems.h), on by default; its debug messages, which say in more
// detail which write failed, are off unless a logging rule asks for them.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAviFile)
