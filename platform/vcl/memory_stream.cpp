// TMemoryStream: a growable block of memory read and written like a file.
#include "platform/vcl/classes.h"

#include <algorithm>
#include <cstring>

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0 || position_ < 0)
        return 0;
    const std::int64_t end = position_ + count;
    if (end > Size())
        data_.resize(std::size_t(end));
    std::memcpy(data_.data() + position_, buffer, std::size_t(count));
    position_ = end;
    return count;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || position_ < 0 || position_ >= Size())
        return 0;
    const std::int64_t n = std::min(count, Size() - position_);
    std::memcpy(buffer, data_.data() + position_, std::size_t(n));
    position_ += n;
    return n;
}

void TMemoryStream::SetPosition(std::int64_t position)
{
    position_ = position;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    data_.resize(std::size_t(std::max<std::int64_t>(size, 0)));
    position_ = std::min(position_, Size());
}

void TMemoryStream::Clear()
{
    std::vector<unsigned char>().swap(data_);
    position_ = 0;
}
