// The AVI file service's library state as tests read and set it: the count
// of unbalanced AVIFileInit calls, the size at which files opened from now on
// start a new RIFF segment, the write function through which a test cuts
// writes short or holds them, and the bound on waiting for released files;
// and waits on a file's writer thread.
#pragma once

#include "platform/avi_file_service.h"
#include "platform/avifile/disk_reserve.h"
#include "platform/avifile/write_hook.h"

#include <chrono>

#include <cstdint>
#include <optional>

namespace avi {

// How many AVIFileInit calls are not yet balanced by AVIFileExit.
int LibraryUsers();
// Files opened from now on close a RIFF segment and go on in a new one
// (OpenDML 'AVIX') before the segment reaches `bytes`; 0 restores the default
// of 1 GiB. Lets tests make multi-segment files of a few megabytes.
void SetSegmentLimit(std::uint64_t bytes);
// Every write of the files opened from now on goes through `write`; null
// restores the system's pwritev. A new platform starts with pwritev. The
// function runs on the files' writer threads.
void SetWriteFunction(AviWriteFunction write);
// Files opened from now on leave `bytes` free on their disk (0: none);
// nothing restores the rule of the platform (ORVIKA_DISK_RESERVE, or the
// larger of 1 GiB and 2% of the disk).
void SetDiskReserve(std::optional<std::uint64_t> bytes);
// Files opened from now on ask `ask` how much their disk holds, on their
// writer threads; null asks the system. A new platform asks the system.
void SetFreeSpaceFunction(avi::FreeSpaceFunction ask);
// How long opening a file again and the platform's end wait for released
// files to be finished; 5 s unless set.
void SetCloseBound(std::chrono::milliseconds bound);
// Until `file`'s writer thread has written everything handed to it so far.
void WaitUntilWritten(PAVIFILE file);
// Until every released file is finished, or the close bound has passed and
// the files not finished are given up (said as the program's end says it).
void FinishReleasedFiles();

} // namespace avi
