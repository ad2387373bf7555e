/*
 * A watcher thread sleeps until the destructor sets the flag or the limit passes, and in the
 * latter case ends the whole process.
 */
#include "tests/support/deadline.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

TestDeadline::TestDeadline(std::chrono::milliseconds limit)
{
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "(outside a test)";
    watcher_ = std::thread([this, limit, name] {
        std::unique_lock lock(mutex_);
        // The predicate covers a finish that comes before the wait begins.
        if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "\n[  FAILED  ] %s: deadline of %lld ms passed; the test hung\n", name.c_str(),
                static_cast<long long>(limit.count()));
            std::fflush(stderr);
            std::_Exit(1);
        }
    });
}

TestDeadline::~TestDeadline()
{
    {
        std::lock_guard lock(mutex_);
        finished_ = true;
    }
    // The mutex is released by now, as the watcher must retake it before the join can return.
    done_.notify_all();
    watcher_.join();
}
