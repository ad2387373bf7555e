// The open file under an AVI writer: appends at its logical end and patches
// bytes in place. A failed append is cut back off the file so the file never
// ends in a half-written record the writer does not know about.
#pragma once

#include "platform/avifile/recording_file.h"
#include "platform/avifile/write_hook.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/uio.h>

class RiffFile {
public:
    // Creates the file or empties an existing one that no other recording
    // holds, and holds it until Close (see recording_file.h); false with
    // `problem` filled on failure. Every write goes through `write`.
    bool Create(const char* path, AviWriteFunction write, avi::OpenProblem& problem);
    ~RiffFile();
    RiffFile() = default;
    RiffFile(const RiffFile&) = delete;
    RiffFile& operator=(const RiffFile&) = delete;

    static constexpr int kMaxPieces = 4;

    // Appends up to kMaxPieces pieces at the end as one write; the file's end moves only
    // when all of them are on disk.
    bool Append(const iovec* pieces, int count);
    bool Append(const void* data, std::size_t size);
    bool Patch32(std::uint64_t offset, std::uint32_t value);
    bool PatchBytes(std::uint64_t offset, const void* data, std::size_t size);
    // Rewrites the file from the start with `data` and cuts it there.
    bool ReplaceAll(const void* data, std::size_t size);
    void Close();

    std::uint64_t End() const { return end_; }
    // -1 once closed.
    int Descriptor() const { return fd_; }

private:
    bool WriteFully(const iovec* pieces, int count, std::uint64_t offset);

    int fd_ = -1;
    std::uint64_t end_ = 0;
    AviWriteFunction write_ = nullptr;
};
