// The AVI file service's library state as tests read and set it: the count
// of unbalanced AVIFileInit calls, the size at which files opened from now on
// start a new RIFF segment, and the write function through which a test cuts
// writes short.
#pragma once

#include "platform/avifile/write_hook.h"

#include <cstdint>

namespace avi {

// How many AVIFileInit calls are not yet balanced by AVIFileExit.
int LibraryUsers();
// Files opened from now on close a RIFF segment and go on in a new one
// (OpenDML 'AVIX') before the segment reaches `bytes`; 0 restores the default
// of 1 GiB. Lets tests make multi-segment files of a few megabytes.
void SetSegmentLimit(std::uint64_t bytes);
// Every write of the files opened from now on goes through `write`; null
// restores the system's pwritev. A new platform starts with pwritev.
void SetWriteFunction(AviWriteFunction write);

} // namespace avi
