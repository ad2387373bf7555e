// A one-shot deadline for tests that wait on the message queue: if the test
// is still running when it passes, the test program reports which test hung
// and exits with a failure instead of hanging until CI's limit.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

class TestDeadline {
public:
    explicit TestDeadline(std::chrono::milliseconds limit);
    ~TestDeadline();
    TestDeadline(const TestDeadline&) = delete;
    TestDeadline& operator=(const TestDeadline&) = delete;

private:
    std::mutex mutex_;
    std::condition_variable done_;
    bool finished_ = false;
    std::thread watcher_;
};
