// The UI thread's queue of posted messages, oldest first. Timer messages are
// never stored here: they are made when a peek finds a timer due.
#pragma once

#include "platform/win/message_filter.h"

#include <deque>

class MessageQueue {
public:
    void Append(const MSG& msg) { messages_.push_back(msg); }
    // Copies the oldest message that the filter accepts into *out, and removes
    // it with Removal::Remove. False when none matches.
    bool Take(const MessageFilter& filter, Removal removal, MSG* out);
    bool HasMatch(const MessageFilter& filter) const;

private:
    std::deque<MSG> messages_;
};

namespace win {
MessageQueue& Queue();
} // namespace win
