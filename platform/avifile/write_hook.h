// Every write of the AVI writer goes through one function so that tests can
// cut a write short the way a full disk, an I/O error or a killed process
// would, or hold it the way a disk that does not answer would. Internal to
// the AVI file service and its tests.
//
// A file takes the library state's function when it is opened and keeps it:
// its writes run on the file's writer thread, which never reads the library
// state.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

using AviWriteFunction = ssize_t (*)(int fd, const iovec* pieces, int count, off_t offset);

namespace avi {
// Writes through `write` (tests set one, see tests/support/avi_library.h),
// or the system's pwritev when it is null.
ssize_t Write(AviWriteFunction write, int fd, const iovec* pieces, int count, off_t offset);
} // namespace avi
