// Test entry point: brings up the platform on Qt's offscreen backend so that
// tests run the real widgets without a display. Every test gets a platform
// state of its own, made before its fixture and destroyed after it, so no
// window, timer, drawing object, driver list or observer outlives a test.
// Each starts with the log of capture messages as its message observer.
#include "platform/platform.h"
#include "tests/support/capture_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class PlatformPerTest : public ::testing::EmptyTestEventListener {
public:
    PlatformPerTest(int argc, char** argv)
        : argc_(argc), argv_(argv)
    {
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        platform::Initialize(argc_, argv_);
        StartCaptureMessages();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { platform::Shutdown(); }

private:
    int argc_;
    char** argv_;
};

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The tests expect the C locale's conventions (the time separator ':'),
    // whatever the locale of the one who runs them.
    setenv("LC_ALL", "C.UTF-8", 1);
    ::testing::UnitTest::GetInstance()->listeners().Append(new PlatformPerTest(argc, argv));
    return RUN_ALL_TESTS();
}
