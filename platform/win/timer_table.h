// Live timers, keyed by (window, id). A timer holds only its next due time:
// the WM_TIMER it yields is made at peek time, so at most one can be pending
// per timer, and a killed timer or a destroyed window leaves nothing behind.
#pragma once

#include "platform/win/message_filter.h"

#include <chrono>
#include <map>
#include <optional>
#include <utility>

class TimerTable {
public:
    using Clock = std::chrono::steady_clock;

    // Returns the timer's id, or 0 when refused (limit reached, id 0 on a
    // window). A null window makes a thread timer with an id chosen here.
    UINT_PTR Set(HWND window, UINT_PTR id, UINT elapseMs);
    bool Kill(HWND window, UINT_PTR id);
    void KillAll(HWND window);
    int SetLimit(int limit);

    // The most overdue timer that the filter accepts, as a WM_TIMER message.
    // With Removal::Remove its next due time becomes now + interval.
    bool TakeDue(const MessageFilter& filter, Removal removal, Clock::time_point now, MSG* out);
    // When the next timer that the filter accepts falls due; a timer that it
    // skips must not wake a loop that could not take its tick.
    std::optional<Clock::time_point> EarliestDue(const MessageFilter& filter) const;

private:
    struct Timer {
        std::chrono::milliseconds interval;
        Clock::time_point due;
    };
    using Key = std::pair<HWND, UINT_PTR>;

    UINT_PTR ThreadTimerId(UINT_PTR requested) const;

    std::map<Key, Timer> timers_;
    int limit_ = 10000;
    UINT_PTR nextThreadTimerId_ = 0x7F00;
};

namespace win {
TimerTable& Timers();
} // namespace win
