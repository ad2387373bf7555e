// Every write of the AVI writer goes through one function so that tests can
// cut a write short the way a full disk, an I/O error or a killed process
// would. Internal to the AVI file service and its tests.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

using AviWriteFunction = ssize_t (*)(int fd, const iovec* pieces, int count, off_t offset);

namespace avi {
// Writes through the AVI library state's write function (tests set one, see
// tests/support/avi_library.h), else the system's pwritev.
ssize_t Write(int fd, const iovec* pieces, int count, off_t offset);
} // namespace avi
