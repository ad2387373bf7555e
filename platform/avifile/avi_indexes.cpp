#include "platform/avifile/avi_indexes.h"

#include "platform/avifile/avi_format.h"
#include "platform/avifile/byte_writer.h"

std::vector<std::uint8_t> BuildOldIndex(const std::vector<AviIndexEntry>& entries, std::uint64_t moviCode)
{
    ByteWriter w;
    std::size_t idx1 = w.beginChunk("idx1");
    for (const AviIndexEntry& e : entries) {
        w.fourcc("00db");                                  // dwChunkId
        w.u32(e.keyFrame ? avi::AVIIF_KEYFRAME : 0);       // dwFlags
        w.u32(std::uint32_t(e.dataOffset - 8 - moviCode)); // dwOffset: of the chunk header
        w.u32(e.size);                                     // dwSize
    }
    w.endChunk(idx1);
    return w.bytes();
}

std::vector<std::uint8_t> BuildStandardIndex(std::uint32_t capacity, std::uint64_t baseOffset)
{
    ByteWriter w;
    std::size_t ix = w.beginChunk("ix00");
    w.u16(avi::kStandardIndexEntrySize / 4); // wLongsPerEntry
    w.u8(0);                                 // bIndexSubType
    w.u8(avi::AVI_INDEX_OF_CHUNKS);          // bIndexType
    w.u32(0);                                // nEntriesInUse
    w.fourcc("00db");                        // dwChunkId
    w.u64(baseOffset);                       // qwBaseOffset
    w.u32(0);                                // dwReserved_3
    w.zeros(std::size_t(capacity) * avi::kStandardIndexEntrySize);
    w.endChunk(ix);
    return w.bytes();
}

// Written once per frame: kept off the heap.
std::array<std::uint8_t, 8> BuildStandardIndexEntry(const AviIndexEntry& entry, std::uint64_t baseOffset)
{
    std::uint32_t dwOffset = std::uint32_t(entry.dataOffset - baseOffset); // of the data
    std::uint32_t dwSize = entry.size | (entry.keyFrame ? 0 : avi::kDeltaFrameBit);
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 4; ++i) {
        bytes[std::size_t(i)] = std::uint8_t(dwOffset >> (8 * i));
        bytes[std::size_t(4 + i)] = std::uint8_t(dwSize >> (8 * i));
    }
    return bytes;
}

std::uint64_t StandardIndexEntryOffset(std::uint32_t n)
{
    return 8 + avi::kStandardIndexHeaderSize + std::uint64_t(n) * avi::kStandardIndexEntrySize;
}

std::vector<std::uint8_t> BuildSuperIndexEntry(std::uint64_t indexOffset, std::uint32_t indexSize,
    std::uint32_t frames)
{
    ByteWriter w;
    w.u64(indexOffset); // qwOffset
    w.u32(indexSize);   // dwSize: the whole ix00 chunk
    w.u32(frames);      // dwDuration, in frames
    return w.bytes();
}

std::uint64_t OldIndexBytes(std::size_t entries) { return 8 + std::uint64_t(entries) * avi::kOldIndexEntrySize; }

std::uint64_t StandardIndexBytes(std::uint32_t capacity) { return StandardIndexEntryOffset(capacity); }
