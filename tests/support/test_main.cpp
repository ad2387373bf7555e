// Test entry point: brings up the platform on Qt's offscreen backend so that
// tests run the real widgets without a display.
#include "platform/win_messages.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    PlatformInitialize(argc, argv);
    return RUN_ALL_TESTS();
}
