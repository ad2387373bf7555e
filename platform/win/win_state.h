// What the window layer keeps between calls: the message queue, the timers,
// the live windows, the observer of messages, and the timer that ends a wait
// for messages. The platform's composition root makes and destroys it;
// everything in win/ reaches it through CurrentState().
#pragma once

#include "platform/win/message_observer.h"
#include "platform/win/message_queue.h"
#include "platform/win/timer_table.h"
#include "platform/win/window_table.h"

#include <memory>

class QTimer;

namespace win {

struct State {
    State();
    ~State();
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    MessageQueue queue;
    TimerTable timers;
    WindowTable windows;
    // Told of every post, dispatch and procedure call (see message_observer.h).
    platform::MessageObserver messageObserver;
    // Ends a wait for messages at the next timer's due time; made on the
    // first wait.
    std::unique_ptr<QTimer> wakeTimer;
};

// The live platform's; using it without one ends the process with a sentence
// saying so.
State& CurrentState();

} // namespace win
