// The open file under an AVI writer: appends at its logical end and patches
// bytes in place. A failed append is cut back off the file so the file never
// ends in a half-written record the writer does not know about.
//
// The regions patched after every frame (the headers, the current segment's
// start and its index) can be kept mapped: a patch inside one is then a store
// into the file's pages instead of a system call. The pages are the file's
// own page cache, so what is stored there is in the file at once, for readers
// and after the process is killed, exactly as a write would be.
#pragma once

#include "platform/avifile/write_hook.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/uio.h>

class RiffFile {
public:
    // Creates the file or empties an existing one; false (and errno) on failure.
    bool create(const char* path);
    ~RiffFile();
    RiffFile() = default;
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    static constexpr int kMaxPieces = 4;

    // Appends up to kMaxPieces pieces at the end as one write; the file's end moves only
    // when all of them are on disk.
    bool append(const iovec* pieces, int count);
    bool append(const void* data, std::size_t size);
    bool patch32(std::uint64_t offset, std::uint32_t value);
    bool patchBytes(std::uint64_t offset, const void* data, std::size_t size);
    // Rewrites the file from the start with `data` and cuts it there; drops
    // every mapped region.
    bool replaceAll(const void* data, std::size_t size);
    // Keeps [from, to) mapped for patches, in `slot` (replacing what it held).
    // The bytes must already be in the file. When mapping fails, patches there
    // are written instead.
    enum Slot { kHeaders, kSegment, kSlots };
    void keepMapped(Slot slot, std::uint64_t from, std::uint64_t to);
    void close();

    std::uint64_t end() const { return end_; }

private:
    struct Mapping {
        std::uint8_t* pages = nullptr;
        std::size_t length = 0;
        std::uint64_t first = 0; // file offset of pages[0]
        std::uint64_t from = 0;  // the part patches may use: [from, to)
        std::uint64_t to = 0;
    };

    bool writeFully(const iovec* pieces, int count, std::uint64_t offset);
    void unmap(Slot slot);

    int fd_ = -1;
    std::uint64_t end_ = 0;
    Mapping mapped_[kSlots];
};
