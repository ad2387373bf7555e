#include "platform/avifile/earlier_recording.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace {

// A frame is rarely more than a few chunks into the movi list (our files
// open it with their standard index): a file that shows none by then, or
// whose chunks make no sense, is not looked at further.
constexpr int kChunksLookedAt = 4096;
constexpr int kNamesTried = 1000;

struct Chunk {
    char id[4] = {};
    std::uint32_t size = 0;
    char type[4] = {}; // a list's type
};

bool ReadChunk(int fd, off_t at, off_t end, Chunk& chunk)
{
    unsigned char bytes[12] = {};
    if (at + 8 > end || ::pread(fd, bytes, sizeof bytes, at) < 8)
        return false;
    std::memcpy(chunk.id, bytes, 4);
    chunk.size = std::uint32_t(bytes[4]) | std::uint32_t(bytes[5]) << 8 | std::uint32_t(bytes[6]) << 16
        | std::uint32_t(bytes[7]) << 24;
    std::memcpy(chunk.type, bytes + 8, 4);
    return true;
}

bool Is(const char (&code)[4], const char* text) { return std::memcmp(code, text, 4) == 0; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// "00db", "01dc": a stream's frame, uncompressed or compressed.
bool IsVideoFrame(const Chunk& chunk)
{
    return IsDigit(chunk.id[0]) && IsDigit(chunk.id[1]) && chunk.id[2] == 'd'
        && (chunk.id[3] == 'b' || chunk.id[3] == 'c');
}

off_t Next(off_t at, const Chunk& chunk) { return at + 8 + off_t(chunk.size) + off_t(chunk.size & 1); }

// A frame whose bytes are all there, among the chunks from `at` to `end`
// (lists such as 'rec ' are looked into).
bool FrameAmong(int fd, off_t at, off_t end)
{
    Chunk chunk;
    for (int n = 0; n < kChunksLookedAt && ReadChunk(fd, at, end, chunk); ++n) {
        if (IsVideoFrame(chunk) && chunk.size > 0)
            return at + 8 + off_t(chunk.size) <= end;
        at = Is(chunk.id, "LIST") ? at + 12 : Next(at, chunk);
    }
    return false;
}

std::string Stamp(time_t modified)
{
    std::tm local{};
    char text[32] = {};
    if (!::localtime_r(&modified, &local) || std::strftime(text, sizeof text, "%Y-%m-%d %H.%M.%S", &local) == 0)
        return "earlier";
    return text;
}

// A plain rename would replace a file that took the name a moment ago; a
// file system without RENAME_NOREPLACE (some FUSE and network ones) gets the
// look first, with that moment's risk.
int RenameIfFree(const std::string& from, const std::string& to)
{
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat there {};
    if (::lstat(to.c_str(), &there) == 0)
        return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

} // namespace

bool avi::HoldsAFrame(int fd, off_t size)
{
    Chunk riff;
    if (!ReadChunk(fd, 0, size, riff) || !Is(riff.id, "RIFF") || !Is(riff.type, "AVI "))
        return false;
    Chunk chunk;
    off_t at = 12;
    for (int n = 0; n < kChunksLookedAt && ReadChunk(fd, at, size, chunk); ++n) {
        if (Is(chunk.id, "LIST") && Is(chunk.type, "movi"))
            return FrameAmong(fd, at + 12, size);
        at = Next(at, chunk);
    }
    return false;
}

std::string avi::KeptName(const std::string& path, time_t modified, int attempt)
{
    const std::filesystem::path file(path);
    std::string extension = file.extension().string();
    if (extension.empty())
        extension = ".avi";
    std::string name = file.stem().string() + " " + Stamp(modified);
    if (attempt > 1)
        name += " (" + std::to_string(attempt) + ")";
    return (file.parent_path() / (name + extension)).string();
}

int avi::KeepAside(const std::string& path, time_t modified, std::string& keptAs)
{
    keptAs = KeptName(path, modified, 1);
    int error = EEXIST;
    for (int attempt = 1; attempt <= kNamesTried && error == EEXIST; ++attempt) {
        const std::string name = KeptName(path, modified, attempt);
        error = RenameIfFree(path, name);
        if (error == 0)
            keptAs = name;
    }
    return error;
}
