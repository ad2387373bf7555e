/*
 * Moves the process into a new temporary folder for each test and back out afterwards, gathering
 * application exceptions in between.
 */
#include "tests/support/scratch_folder.h"

#include "Rec/Rec.h"
#include "tests/support/capture_support.h"
#include "platform/vcl/application.h"

#include <algorithm>
#include <cstdlib>

namespace fs = std::filesystem;

void ScratchFolderTest::SetUp()
{
    previous_ = fs::current_path();
    // A parameterised suite's name holds '/', which must not make subfolders.
    std::string suite = ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name();
    std::replace(suite.begin(), suite.end(), '/', '-');
    std::string pattern = (fs::temp_directory_path() / ("orvika-" + suite + "-XXXXXX")).string();
    // mkdtemp fills in the X's in place; on failure SetUp returns here with dir_ empty, and
    // TearDown then removes nothing.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr) << pattern;
    dir_ = pattern;
    fs::current_path(dir_);
    Application->OnException = [this](const std::exception& e) { exceptions_.push_back(e.what()); };
}

void ScratchFolderTest::TearDown()
{
    Application->OnException = {};
    fs::current_path(previous_);
    if (!dir_.empty())
        fs::remove_all(dir_);
    // front() is evaluated only when the check fails, so never on an empty list.
    EXPECT_TRUE(exceptions_.empty()) << exceptions_.front();
}
