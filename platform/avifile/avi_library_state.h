// What the AVI file service keeps between calls, held in the platform state:
// the library count of AVIFileInit and AVIFileExit, the segment size of
// files opened from now on and the write hook.
#pragma once

#include "platform/avifile/avi_format.h"
#include "platform/avifile/write_hook.h"

#include <cstdint>

namespace avi {

struct LibraryState {
    int users = 0;
    std::uint64_t segmentLimit = kDefaultSegmentLimit;
    // Null for the system's pwritev.
    AviWriteFunction write = nullptr;
};

} // namespace avi
