// What the AVI file service keeps between calls, made and destroyed by the
// platform's composition root:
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

// The live platform's; using it without one ends the process with a sentence
// saying so.
LibraryState& CurrentLibraryState();

} // namespace avi
