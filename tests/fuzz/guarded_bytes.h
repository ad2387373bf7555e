// Bytes that end right before a page the process may not touch: a read or
// a write one byte past them faults, also from a library built without
// AddressSanitizer (libyuv, libjpeg), which the fuzzer then reports.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

class GuardedBytes {
public:
    explicit GuardedBytes(std::size_t size)
        : size_(size)
    {
        const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
        mapped_ = (size + page - 1) / page * page + page;
        void* at = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (at == MAP_FAILED)
            std::abort();
        base_ = static_cast<std::uint8_t*>(at);
        if (mprotect(base_ + mapped_ - page, page, PROT_NONE) != 0)
            std::abort();
        data_ = base_ + mapped_ - page - size;
    }
    GuardedBytes(const std::uint8_t* bytes, std::size_t size)
        : GuardedBytes(size)
    {
        if (size)
            std::memcpy(data_, bytes, size);
    }
    ~GuardedBytes() { munmap(base_, mapped_); }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }

private:
    std::uint8_t* base_ = nullptr;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t mapped_ = 0;
};

// Reads the fuzzer's input from the front, little-endian; zeros once it is
// used up.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size)
        : data_(data)
        , size_(size)
    {
    }
    unsigned u8() { return at_ < size_ ? data_[at_++] : 0; }
    unsigned u16() { return u8() | u8() << 8; }
    const std::uint8_t* rest() const { return data_ + at_; }
    std::size_t restSize() const { return size_ - at_; }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
};
