#include "platform/avifile/byte_writer.h"

#include <cstring>

void ByteWriter::u16(std::uint16_t v)
{
    u8(std::uint8_t(v));
    u8(std::uint8_t(v >> 8));
}

void ByteWriter::u32(std::uint32_t v)
{
    u16(std::uint16_t(v));
    u16(std::uint16_t(v >> 16));
}

void ByteWriter::u64(std::uint64_t v)
{
    u32(std::uint32_t(v));
    u32(std::uint32_t(v >> 32));
}

void ByteWriter::fourcc(const char code[5]) { raw(code, 4); }

void ByteWriter::raw(const void* data, std::size_t size)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + size);
}

std::size_t ByteWriter::beginChunk(const char code[5])
{
    std::size_t start = size();
    fourcc(code);
    u32(0);
    return start;
}

std::size_t ByteWriter::beginList(const char type[5])
{
    std::size_t start = beginChunk("LIST");
    fourcc(type);
    return start;
}

void ByteWriter::endChunk(std::size_t start)
{
    putAt(start + 4, std::uint32_t(size() - start - 8));
    if (size() % 2)
        u8(0);
}

void ByteWriter::putAt(std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_[at + i] = std::uint8_t(v >> (8 * i));
}
