// What the AVI file service keeps between calls, made and destroyed by the
// platform's composition root:
// the library count of AVIFileInit and AVIFileExit, the segment size of
// files opened from now on, their write hook and the free space they leave
// on their disk (with the hook through which tests give a disk of their
// own), and the files released but
// still being finished with the bound on waiting for them. Its end waits
// for those files (closing_files.h).
#pragma once

#include "platform/avifile/avi_format.h"
#include "platform/avifile/disk_reserve.h"
#include "platform/avifile/write_hook.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QueuedWriter;

namespace avi {

inline constexpr std::chrono::milliseconds kDefaultCloseBound{5000};

struct LibraryState {
    LibraryState();
    ~LibraryState();
    LibraryState(const LibraryState&) = delete;
    LibraryState& operator=(const LibraryState&) = delete;

    int users = 0;
    std::uint64_t segmentLimit = kDefaultSegmentLimit;
    // Null for the system's pwritev.
    AviWriteFunction write = nullptr;
    ReserveSetting reserve; // from the environment, at the platform's start
    // Null for the system's fstatvfs.
    FreeSpaceFunction freeSpace;
    std::vector<std::unique_ptr<QueuedWriter>> closing;
    std::chrono::milliseconds closeBound = kDefaultCloseBound;
};

// The live platform's; using it without one ends the process with a sentence
// saying so.
LibraryState& CurrentLibraryState();

} // namespace avi
