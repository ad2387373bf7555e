// Values of the AVI file format and its OpenDML extension that the writer
// needs: header flags, index types and the sizes of fixed records.
#pragma once

#include <cstdint>

namespace avi {

// avih dwFlags
inline constexpr std::uint32_t AVIF_HASINDEX = 0x00000010;
inline constexpr std::uint32_t AVIF_ISINTERLEAVED = 0x00000100;

// idx1 dwFlags
inline constexpr std::uint32_t AVIIF_KEYFRAME = 0x00000010;

// indx / ix00 bIndexType
inline constexpr std::uint8_t AVI_INDEX_OF_INDEXES = 0x00;
inline constexpr std::uint8_t AVI_INDEX_OF_CHUNKS = 0x01;
// Standard index dwSize: the high bit marks a frame that is not a key frame.
inline constexpr std::uint32_t kDeltaFrameBit = 0x80000000u;

inline constexpr std::uint32_t kMainHeaderSize = 56;   // avih
inline constexpr std::uint32_t kStreamHeaderSize = 56; // strh
inline constexpr std::uint32_t kOdmlHeaderSize = 248;  // dmlh: dwTotalFrames, then reserved
inline constexpr std::uint32_t kSuperIndexHeaderSize = 24;
inline constexpr std::uint32_t kSuperIndexEntrySize = 16;
inline constexpr std::uint32_t kStandardIndexHeaderSize = 24;
inline constexpr std::uint32_t kStandardIndexEntrySize = 8;
inline constexpr std::uint32_t kOldIndexEntrySize = 16;

// One super index entry per RIFF segment. 4096 entries of 1 GiB segments
// hold 4 TiB: some 250 hours of 320x240 24-bit video at 20 frames a second,
// for 64 KiB reserved in the header.
inline constexpr std::uint32_t kSuperIndexCapacity = 4096;

// OpenDML keeps the first RIFF readable by AVI 1.0 players: it ends before
// 1 GiB, and so does every later segment.
inline constexpr std::uint64_t kDefaultSegmentLimit = 1ull << 30;

constexpr std::uint32_t PaddedSize(std::uint32_t size) { return size + (size & 1); }

} // namespace avi
