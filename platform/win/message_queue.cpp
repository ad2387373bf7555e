/*
 * Searches the posted messages from the front, so that the oldest match wins and messages the
 * filter skips keep their place.
 */
#include "platform/win/message_queue.h"

#include "platform/win/win_state.h"

#include <algorithm>

namespace {

auto FindMatch(auto& messages, const MessageFilter& filter)
{
    return std::find_if(messages.begin(), messages.end(),
        [&](const MSG& m) { return filter.Matches(m.hwnd, m.message); });
}

} // namespace

bool MessageQueue::Take(const MessageFilter& filter, Removal removal, MSG* out)
{
    auto it = FindMatch(messages_, filter);
    if (it == messages_.end())
        return false;
    *out = *it;
    // Without Removal::Remove the message stays queued, and the next Take with the same filter
    // yields it again.
    if (removal == Removal::Remove)
        messages_.erase(it);
    return true;
}

bool MessageQueue::HasMatch(const MessageFilter& filter) const
{
    return FindMatch(messages_, filter) != messages_.end();
}

MessageQueue& win::Queue()
{
    return win::CurrentState().queue;
}
