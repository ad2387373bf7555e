// Which process holds the recording lock on a file. The kernel reports no
// pid for an open-file-description lock (F_OFD_GETLK and /proc/locks give
// -1), but /proc/PID/fdinfo/FD lists the locks that each open file holds.
// Only the processes this one may look into are searched; a holder among
// the others stays unknown rather than guessed.
#pragma once

#include <sys/types.h>

namespace avi {
// The pid of a process with the file (device, inode) open under a write
// lock of its open file description; 0 when none is found.
pid_t LockHolder(dev_t device, ino_t inode);
} // namespace avi
