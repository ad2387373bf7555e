// Little-endian serialisation of RIFF records into a byte buffer.
//
// RIFF chunks are laid out in memory first and written with one call; a chunk
// is opened with its code and a placeholder size and closed by patching the
// size (and padding to an even length), so the code that builds a header
// reads like the header it builds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class ByteWriter {
public:
    void U8(std::uint8_t v) { bytes_.push_back(v); }
    void U16(std::uint16_t v);
    void U32(std::uint32_t v);
    void U64(std::uint64_t v);
    void I16(std::int16_t v) { U16(std::uint16_t(v)); }
    void FourCC(const char code[5]);
    void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
    void Raw(const void* data, std::size_t size);

    // Writes `code` and a placeholder size; returns the chunk's start.
    std::size_t BeginChunk(const char code[5]);
    // Writes "LIST", a placeholder size and the list's type.
    std::size_t BeginList(const char type[5]);
    // Patches the size of the chunk started at `start` and pads to even.
    void EndChunk(std::size_t start);

    std::size_t Size() const { return bytes_.size(); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    void PutAt(std::size_t at, std::uint32_t v);

    std::vector<std::uint8_t> bytes_;
};
