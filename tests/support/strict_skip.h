// A test case that cannot run here for want of something (a font, the right
// to mount) skips; in the test command (scripts/test.sh sets
// ORVIKA_TESTS_STRICT=1), where everything the tests need is installed and
// they run as root, it fails instead, saying what was missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

inline bool TestsAreStrict()
{
    const char* strict = std::getenv("ORVIKA_TESTS_STRICT");
    return strict && std::strcmp(strict, "1") == 0;
}

#define SKIP_OR_FAIL_IF_STRICT(why)                                                                \
    do {                                                                                           \
        if (TestsAreStrict())                                                                      \
            GTEST_FAIL() << "could not run (ORVIKA_TESTS_STRICT=1, where a skip fails): " << why; \
        GTEST_SKIP() << why;                                                                       \
    } while (0)
