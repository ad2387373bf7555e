// Base objects of the toolkit: TObject, TComponent (owner frees what it owns)
// and TMemoryStream.
#pragma once

#include "platform/vcl/sysutils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TObject {
public:
    virtual ~TObject() = default;
};

// An event handler: takes the sending object.
using TNotifyEvent = std::function<void(TObject* sender)>;

class TComponent : public TObject {
public:
    explicit TComponent(TComponent* owner);
    ~TComponent() override; // frees the owned components, newest first
    TComponent* Owner() const { return owner_; }
    const String& Name() const { return name_; }
    void SetName(const String& name) { name_ = name; }
    int ComponentCount() const { return int(owned_.size()); }
    TComponent* Components(int index) const { return owned_.at(std::size_t(index)); }
    // Frees the owned components now, newest first.
    void DestroyComponents();
    // Called once a form description has set all of the component's
    // properties and events.
    virtual void Loaded() {}

private:
    TComponent* owner_ = nullptr;
    String name_;
    std::vector<TComponent*> owned_;
};

// A growable block of memory read and written like a file.
class TMemoryStream : public TObject {
public:
    TMemoryStream() = default;
    // Writes at Position, growing the stream as needed; returns the count.
    std::int64_t Write(const void* buffer, std::int64_t count);
    // Reads up to `count` bytes from Position; returns how many were read.
    std::int64_t Read(void* buffer, std::int64_t count);
    std::int64_t Position() const { return position_; }
    // The position may lie past the end: a write there fills the gap with
    // zeros. At a negative position nothing is read or written.
    void SetPosition(std::int64_t position);
    std::int64_t Size() const { return size_; }
    // Sets the size; the position stays where it is, or moves to the end if
    // it would lie past it.
    void SetSize(std::int64_t size);
    // Empties the stream. The memory is kept for the next writes: a stream
    // filled and emptied once a frame allocates only once.
    void Clear();
    void* Memory() { return data_.get(); }

private:
    // Room for at least `size` bytes, the first size_ kept. Bytes past size_
    // are undefined until written.
    void Reserve(std::int64_t size);
    // Grows the stream to `size`, the new bytes from `zerosUpTo` on left for
    // the caller to write and those before it zero.
    void Grow(std::int64_t size, std::int64_t zerosUpTo);

    std::unique_ptr<unsigned char[]> data_;
    std::int64_t size_ = 0;
    std::int64_t capacity_ = 0;
    std::int64_t position_ = 0;
};
