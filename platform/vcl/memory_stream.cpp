// TMemoryStream: a growable block of memory read and written like a file.
#include "platform/vcl/classes.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

void TMemoryStream::Reserve(std::int64_t size)
{
    if (size <= capacity_)
        return;
    // Doubling keeps a stream written in small pieces from copying itself
    // at every write.
    const std::int64_t capacity = std::max(size, capacity_ * 2);
    std::unique_ptr<unsigned char[]> grown(new unsigned char[std::size_t(capacity)]);
    if (size_ > 0)
        std::memcpy(grown.get(), data_.get(), std::size_t(size_));
    data_ = std::move(grown);
    capacity_ = capacity;
}

void TMemoryStream::Grow(std::int64_t size, std::int64_t zerosUpTo)
{
    Reserve(size);
    if (zerosUpTo > size_)
        std::memset(data_.get() + size_, 0, std::size_t(zerosUpTo - size_));
    size_ = size;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    // A stream ends before the largest position: a write that would pass it
    // writes nothing, rather than wrap round to a negative end.
    if (count <= 0 || position_ < 0 || count > std::numeric_limits<std::int64_t>::max() - position_)
        return 0;
    const std::int64_t end = position_ + count;
    if (end > size_)
        Grow(end, position_);
    std::memcpy(data_.get() + position_, buffer, std::size_t(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || position_ < 0 || position_ >= size_)
        return 0;
    const std::int64_t n = std::min(count, size_ - position_);
    std::memcpy(buffer, data_.get() + position_, std::size_t(n));
    position_ += n;
    return n;
}

void TMemoryStream::SetPosition(std::int64_t position)
{
    position_ = position;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    size = std::max<std::int64_t>(size, 0);
    if (size > size_)
        Grow(size, size);
    else
        size_ = size;
    position_ = std::min(position_, size_);
}

void TMemoryStream::Clear()
{
    size_ = 0;
    position_ = 0;
}
