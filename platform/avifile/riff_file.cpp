/*
 * Writes a file against a logical end, end_, that the object tracks itself. After a successful
 * Create, appends write at end_ and advance it, patches write at the caller's offset and leave it
 * alone, and ReplaceAll sets it anew. All of them go through WriteFully, which carries on after
 * short writes and leaves the reason for a failure in errno.
 */
#include "platform/avifile/riff_file.h"

#include "platform/avifile/avi_log.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>

bool RiffFile::Create(const char* path, AviWriteFunction write, avi::OpenProblem& problem)
{
    // Lets go of the previous file and its lock first; otherwise opening the same path again would
    // be refused by this object's own lock.
    Close();
    write_ = write;
    fd_ = avi::OpenRecordingFile(path, problem);
    end_ = 0;
    return fd_ >= 0;
}

RiffFile::~RiffFile() { Close(); }

void RiffFile::Close()
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool RiffFile::Append(const iovec* pieces, int count)
{
    std::uint64_t total = 0;
    for (int i = 0; i < count; ++i)
        total += pieces[i].iov_len;
    if (!WriteFully(pieces, count, end_)) {
        // Keep the file ending where the writer believes it ends. With a
        // file-size limit or a full disk shrinking still works.
        int saved = errno;
        if (::ftruncate(fd_, off_t(end_)) != 0)
            qCWarning(lcAviFile) << "cannot cut a failed write back off the file:" << std::strerror(errno);
        // ftruncate may have changed errno, and the caller is to learn why the write failed.
        errno = saved;
        return false;
    }
    end_ += total;
    return true;
}

bool RiffFile::Append(const void* data, std::size_t size)
{
    iovec piece{const_cast<void*>(data), size};
    return Append(&piece, 1);
}

bool RiffFile::Patch32(std::uint64_t offset, std::uint32_t value)
{
    // Little-endian on any host, as RIFF stores numbers: 0x11223344 is written as 44 33 22 11.
    std::uint8_t le[4] = {std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16),
        std::uint8_t(value >> 24)};
    return PatchBytes(offset, le, sizeof le);
}

// The caller keeps offset + size within End(): a patch beyond it would lengthen the file while
// end_ stays behind, and the next append would write over it.
bool RiffFile::PatchBytes(std::uint64_t offset, const void* data, std::size_t size)
{
    iovec piece{const_cast<void*>(data), size};
    return WriteFully(&piece, 1, offset);
}

bool RiffFile::ReplaceAll(const void* data, std::size_t size)
{
    iovec piece{const_cast<void*>(data), size};
    if (!WriteFully(&piece, 1, 0) || ::ftruncate(fd_, off_t(size)) != 0)
        return false;
    end_ = size;
    return true;
}

// pwritev may stop short (a signal, the file-size limit); go on from where
// it stopped until everything is written or the system reports an error.
bool RiffFile::WriteFully(const iovec* pieces, int count, std::uint64_t offset)
{
    if (fd_ < 0 || count > kMaxPieces) {
        errno = fd_ < 0 ? EBADF : EINVAL;
        return false;
    }
    iovec rest[kMaxPieces];
    std::copy_n(pieces, count, rest);
    int first = 0;
    while (first < count) {
        ssize_t n = avi::Write(write_, fd_, rest + first, count - first, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so one is supplied; retrying instead could loop
            // forever.
            if (n == 0)
                errno = EIO;
            return false;
        }
        offset += std::uint64_t(n);
        // With pieces of 8 and 100 bytes and n = 50, the first is used up and the second moves on
        // by 42, leaving 58 for the next write.
        for (std::size_t left = std::size_t(n); left > 0 && first < count;) {
            std::size_t take = std::min(left, rest[first].iov_len);
            rest[first].iov_base = static_cast<char*>(rest[first].iov_base) + take;
            rest[first].iov_len -= take;
            left -= take;
            if (rest[first].iov_len == 0)
                ++first;
        }
        // Empty pieces left at the end would make the next write return 0, which counts as an
        // error above.
        while (first < count && rest[first].iov_len == 0)
            ++first;
    }
    return true;
}
