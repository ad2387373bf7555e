/*
 * Appends integers low byte first by splitting each into halves down to U8, and closes a chunk by
 * filling in the size slot left when it was opened.
 */
#include "platform/avifile/byte_writer.h"

#include <cstring>

void ByteWriter::U16(std::uint16_t v)
{
    U8(std::uint8_t(v));
    U8(std::uint8_t(v >> 8));
}

void ByteWriter::U32(std::uint32_t v)
{
    U16(std::uint16_t(v));
    U16(std::uint16_t(v >> 16));
}

void ByteWriter::U64(std::uint64_t v)
{
    U32(std::uint32_t(v));
    U32(std::uint32_t(v >> 32));
}

void ByteWriter::FourCC(const char code[5]) { Raw(code, 4); }

void ByteWriter::Raw(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

std::size_t ByteWriter::BeginChunk(const char code[5])
{
    std::size_t start = Size();
    FourCC(code);
    U32(0);
    return start;
}

std::size_t ByteWriter::BeginList(const char type[5])
{
    std::size_t start = BeginChunk("LIST");
    FourCC(type);
    return start;
}

void ByteWriter::EndChunk(std::size_t start)
{
    // The size leaves out the 8 bytes of code and size and is taken before padding: 5 data bytes
    // give size 5, then one zero. Inner chunks are closed first so that the outer size counts
    // their padding.
    PutAt(start + 4, std::uint32_t(Size() - start - 8));
    if (Size() % 2)
        U8(0);
}

void ByteWriter::PutAt(std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = std::uint8_t(v >> (8 * i));
}
