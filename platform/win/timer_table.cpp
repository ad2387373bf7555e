/*
 * Keeps timers as due times and turns them into WM_TIMER messages on request. Set stores or
 * restarts an entry, EarliestDue tells how long a wait may last, and TakeDue yields the most
 * overdue tick and schedules the next. No thread runs here: a tick exists once someone asks for
 * it.
 */
#include "platform/win/timer_table.h"

#include "platform/win/message_time.h"
#include "platform/win/win_log.h"
#include "platform/win/win_state.h"

#include <algorithm>

namespace {

// Shorter intervals would let a timer starve the wait: clamp as the original
// system does.
constexpr UINT kMinimumElapseMs = 10;

} // namespace

// A requested id is honoured only if that thread timer is live. In a new table, asking for 5
// yields 0x7F00, and asking for 0x7F00 afterwards restarts that timer.
UINT_PTR TimerTable::ThreadTimerId(UINT_PTR requested) const
{
    if (requested != 0 && timers_.contains(Key{nullptr, requested}))
        return requested;
    return nextThreadTimerId_;
}

UINT_PTR TimerTable::Set(HWND window, UINT_PTR id, UINT elapseMs)
{
    if (window && id == 0) {
        qCDebug(lcWin) << "SetTimer refused: id 0 on window" << window;
        return 0;
    }
    if (!window)
        id = ThreadTimerId(id);
    const Key key{window, id};
    auto it = timers_.find(key);
    // The limit applies to new timers; a live one can be restarted even when the table is full.
    if (it == timers_.end() && std::ssize(timers_) >= limit_) {
        qCDebug(lcWin) << "SetTimer refused: limit of" << limit_ << "timers reached";
        return 0;
    }
    // Advanced after the limit check, so a refused timer uses up no id.
    if (!window && id == nextThreadTimerId_)
        ++nextThreadTimerId_;
    const std::chrono::milliseconds interval{std::max(elapseMs, kMinimumElapseMs)};
    timers_[key] = Timer{interval, Clock::now() + interval};
    return id;
}

bool TimerTable::Kill(HWND window, UINT_PTR id)
{
    return timers_.erase(Key{window, id}) > 0;
}

void TimerTable::KillAll(HWND window)
{
    std::erase_if(timers_, [window](const auto& entry) { return entry.first.first == window; });
}

int TimerTable::SetLimit(int limit)
{
    return std::exchange(limit_, std::max(limit, 0));
}

bool TimerTable::TakeDue(const MessageFilter& filter, Removal removal, Clock::time_point now, MSG* out)
{
    auto best = timers_.end();
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->second.due > now || !filter.Matches(it->first.first, WM_TIMER))
            continue;
        // On equal due times the first in key order is kept.
        if (best == timers_.end() || it->second.due < best->second.due)
            best = it;
    }
    if (best == timers_.end())
        return false;
    *out = MSG{best->first.first, WM_TIMER, best->first.second, 0, win::MessageTime(), POINT{0, 0}};
    // Counted from now, so missed ticks are not made up: due at 100 with interval 10 and taken at
    // 135, the next falls at 145.
    if (removal == Removal::Remove)
        best->second.due = now + best->second.interval;
    return true;
}

std::optional<TimerTable::Clock::time_point> TimerTable::EarliestDue(const MessageFilter& filter) const
{
    std::optional<Clock::time_point> earliest;
    for (const auto& [key, timer] : timers_) {
        if (!filter.Matches(key.first, WM_TIMER))
            continue;
        if (!earliest || timer.due < *earliest)
            earliest = timer.due;
    }
    return earliest;
}

TimerTable& win::Timers()
{
    return win::CurrentState().timers;
}
