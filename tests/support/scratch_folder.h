// A fixture for tests of the main window: each test runs in a fresh, empty
// working folder, where the window writes its recording, with the frame store
// as at process start and every exception that reaches the application
// collected instead of shown. TearDown undoes all of it, brings back the
// system capture drivers, and fails the test if any exception was collected.
// A fixture that owns a window deletes it before calling TearDown here, so
// that the recording is finished inside the folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class ScratchFolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path previous_; // the working folder before the test
    std::filesystem::path dir_;      // the test's own working folder
    std::vector<std::string> exceptions_;
};
