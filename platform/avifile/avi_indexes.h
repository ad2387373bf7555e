// The three indexes of an AVI file: idx1 (AVI 1.0, after the first movi
// list), ix00 (OpenDML standard index, one per RIFF segment, at the start of
// its movi list) and the entries of the super index indx that point at the
// ix00s.
//
// An ix00 is laid down empty with room for the segment's frames and filled
// one entry per frame, so the file is indexed at every moment: GStreamer
// believes the OpenDML index and does not look for frames it leaves out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct AviIndexEntry {
    std::uint64_t dataOffset; // absolute offset of the chunk's data
    std::uint32_t size;       // bytes of data, without header and padding
    bool keyFrame;
};

namespace avi {
// Offsets in idx1 count from the "movi" code of the first movi list.
std::vector<std::uint8_t> BuildOldIndex(const std::vector<AviIndexEntry>& entries, std::uint64_t moviCode);
// An ix00 chunk with no entry in use and room for `capacity`. Offsets in it
// count from `baseOffset`; every entry must lie within 4 GiB of it.
std::vector<std::uint8_t> BuildStandardIndex(std::uint32_t capacity, std::uint64_t baseOffset);
std::array<std::uint8_t, 8> BuildStandardIndexEntry(const AviIndexEntry& entry, std::uint64_t baseOffset);
} // namespace avi
// Where in an ix00 chunk its entry count and its entry `n` lie.
inline constexpr std::uint64_t kStandardIndexEntriesInUse = 12;
namespace avi {
std::uint64_t StandardIndexEntryOffset(std::uint32_t n);
std::vector<std::uint8_t> BuildSuperIndexEntry(std::uint64_t indexOffset, std::uint32_t indexSize,
    std::uint32_t frames);

std::uint64_t OldIndexBytes(std::size_t entries);
std::uint64_t StandardIndexBytes(std::uint32_t capacity);
} // namespace avi
