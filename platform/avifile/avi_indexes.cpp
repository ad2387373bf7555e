/*
 * Turns frame positions into the bytes of the three AVI indexes, and computes the sizes and
 * offsets a caller needs to reserve room and patch in place. The standard index is built empty
 * first; its entries are then made one at a time, against the same base offset.
 */
#include "platform/avifile/avi_indexes.h"

#include "platform/avifile/avi_format.h"
#include "platform/avifile/byte_writer.h"

std::vector<std::uint8_t> avi::BuildOldIndex(const std::vector<AviIndexEntry>& entries, std::uint64_t moviCode)
{
    ByteWriter w;
    std::size_t idx1 = w.BeginChunk("idx1");
    for (const AviIndexEntry& e : entries) {
        w.FourCC("00db");                                  // dwChunkId
        w.U32(e.keyFrame ? avi::AVIIF_KEYFRAME : 0);       // dwFlags
        // With the movi code at 1000, the first chunk's header is at 1004 and its data at 1012, so
        // the entry holds 1012 - 8 - 1000 = 4.
        w.U32(std::uint32_t(e.dataOffset - 8 - moviCode)); // dwOffset: of the chunk header
        w.U32(e.size);                                     // dwSize
    }
    w.EndChunk(idx1);
    return w.Bytes();
}

std::vector<std::uint8_t> avi::BuildStandardIndex(std::uint32_t capacity, std::uint64_t baseOffset)
{
    ByteWriter w;
    std::size_t ix = w.BeginChunk("ix00");
    w.U16(avi::kStandardIndexEntrySize / 4); // wLongsPerEntry
    w.U8(0);                                 // bIndexSubType
    w.U8(avi::AVI_INDEX_OF_CHUNKS);          // bIndexType
    // Lies 12 bytes into the chunk, after the 8-byte chunk header and 4 bytes of fields;
    // kStandardIndexEntriesInUse relies on this order.
    w.U32(0);                                // nEntriesInUse
    w.FourCC("00db");                        // dwChunkId
    w.U64(baseOffset);                       // qwBaseOffset
    w.U32(0);                                // dwReserved_3
    w.Zeros(std::size_t(capacity) * avi::kStandardIndexEntrySize);
    w.EndChunk(ix);
    return w.Bytes();
}

// Written once per frame: kept off the heap.
std::array<std::uint8_t, 8> avi::BuildStandardIndexEntry(const AviIndexEntry& entry, std::uint64_t baseOffset)
{
    std::uint32_t dwOffset = std::uint32_t(entry.dataOffset - baseOffset); // of the data
    // The high bit carries the frame kind, so a size must stay below 2 GiB.
    std::uint32_t dwSize = entry.size | (entry.keyFrame ? 0 : avi::kDeltaFrameBit);
    std::array<std::uint8_t, 8> bytes{};
    for (int i = 0; i < 4; ++i) {
        // Low byte first, as RIFF stores numbers: 0x1234 becomes 34 12 00 00.
        bytes[std::size_t(i)] = std::uint8_t(dwOffset >> (8 * i));
        bytes[std::size_t(4 + i)] = std::uint8_t(dwSize >> (8 * i));
    }
    return bytes;
}

std::uint64_t avi::StandardIndexEntryOffset(std::uint32_t n)
{
    // Entry 0 is at 8 + 24 = 32 and entry 10 at 112.
    return 8 + avi::kStandardIndexHeaderSize + std::uint64_t(n) * avi::kStandardIndexEntrySize;
}

std::vector<std::uint8_t> avi::BuildSuperIndexEntry(std::uint64_t indexOffset, std::uint32_t indexSize,
    std::uint32_t frames)
{
    ByteWriter w;
    w.U64(indexOffset); // qwOffset
    w.U32(indexSize);   // dwSize: the whole ix00 chunk
    w.U32(frames);      // dwDuration, in frames
    return w.Bytes();
}

std::uint64_t avi::OldIndexBytes(std::size_t entries) { return 8 + std::uint64_t(entries) * avi::kOldIndexEntrySize; }

// The offset just past the last entry is also the size of the whole chunk.
std::uint64_t avi::StandardIndexBytes(std::uint32_t capacity) { return avi::StandardIndexEntryOffset(capacity); }
