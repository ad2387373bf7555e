/*
 * Reads and overwrites fields of the one current library state, and waits either for one file's
 * writer or for released files.
 */
#include "tests/support/avi_library.h"

#include "platform/avifile/avi_format.h"
#include "platform/avifile/avi_library_state.h"
#include "platform/avifile/avi_objects.h"
#include "platform/avifile/closing_files.h"

int avi::LibraryUsers()
{
    return avi::CurrentLibraryState().users;
}

void avi::SetSegmentLimit(std::uint64_t bytes)
{
    // Every RIFF segment's size must fit its 32-bit size field.
    constexpr std::uint64_t largest = 0xF0000000u;
    // Zero picks the default rather than a limit of nothing, and larger values are clamped:
    // 5,000,000,000 becomes 0xF0000000 (4,026,531,840).
    avi::CurrentLibraryState().segmentLimit = bytes == 0 ? avi::kDefaultSegmentLimit : (bytes < largest ? bytes : largest);
}

void avi::SetWriteFunction(AviWriteFunction write)
{
    avi::CurrentLibraryState().write = write;
}

void avi::SetDiskReserve(std::optional<std::uint64_t> bytes)
{
    // An engaged optional counts even when it holds 0; only an empty one goes back to the
    // environment's rule.
    avi::CurrentLibraryState().reserve = bytes ? avi::ReserveSetting{bytes} : avi::ReserveFromEnvironment();
}

void avi::SetFreeSpaceFunction(avi::FreeSpaceFunction ask)
{
    avi::CurrentLibraryState().freeSpace = std::move(ask);
}

void avi::SetCloseBound(std::chrono::milliseconds bound)
{
    avi::CurrentLibraryState().closeBound = bound;
}

void avi::WaitUntilWritten(PAVIFILE file)
{
    file->writer->WaitWritten();
}

void avi::FinishReleasedFiles()
{
    avi::WaitForClosingFiles(avi::CurrentLibraryState(), nullptr);
}
