// ORVIKA_CAMERA is read once per process, so each value is tried in a child
// run of this test program: it connects a capture window to driver 0, and
// the parent looks at the outcome and at what the child wrote.
#include "tests/platform/capture/capture_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>

using namespace std::chrono_literals;

namespace {

constexpr const char* kExpectVariable = "ORVIKA_CAPTURE_TEST_EXPECT_CONNECT";
// GStreamer's core and base plugins only: none of them provides cameras (the
// V4L2, PipeWire and libcamera providers come from other packages), so a
// child that loads only these finds no camera.
constexpr const char* kPluginsWithoutCameras = "gstreamer:gst-plugins-base";

// In the child only: connect under the inherited ORVIKA_CAMERA.
TEST(CameraSettingChild, ConnectsDriverZero)
{
    const char* expected = std::getenv(kExpectVariable);
    if (!expected)
        GTEST_SKIP() << "runs as a child of CameraSetting tests";
    HWND owner = win::CreateWindowWithProc("owner", 0, 0, 0, 10, 10, nullptr, 0, [](HWND, UINT, WPARAM, LPARAM) {
        return LRESULT(0);
    });
    HWND capture = capCreateCaptureWindowA("Capture Window", WS_CHILD, 0, 0, 320, 240, owner, 0);
    ASSERT_NE(capture, nullptr);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), std::atoi(expected));
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 1, 0), FALSE);
    DestroyWindow(owner);
}

struct ChildRun {
    int status = -1;
    std::string output; // stdout and stderr
};

ChildRun RunChild(const std::string& camera, int expectConnect)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        setenv("ORVIKA_CAMERA", camera.c_str(), 1);
        if (camera.empty()) // the cameras attached to this machine are not looked for
            setenv("GST_PLUGIN_LOADING_WHITELIST", kPluginsWithoutCameras, 1);
        setenv(kExpectVariable, std::to_string(expectConnect).c_str(), 1);
        execl("/proc/self/exe", "test_platform_capture", "--gtest_filter=CameraSettingChild.*", nullptr);
        _exit(127);
    }
    close(pipeFds[1]);
    ChildRun run;
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        run.output.append(buffer, std::size_t(n));
    close(pipeFds[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

// Lines the program itself writes start with its name; the rest
// belongs to gtest, Qt and the sanitizers.
std::vector<std::string> OwnLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("orvika", 0) == 0)
            lines.push_back(line);
    return lines;
}

struct SettingCase {
    const char* name;
    const char* camera;
    int connects;
    const char* said; // what the program's one line says; null for no line
};

class CameraSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(CameraSettingTest, ChoosesTheDriversAndStillRuns)
{
    TestDeadline deadline(60s);
    ChildRun run = RunChild(GetParam().camera, GetParam().connects);

    ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
    EXPECT_EQ(WEXITSTATUS(run.status), 0) << run.output;
    std::vector<std::string> lines = OwnLines(run.output);
    EXPECT_EQ(lines.size(), GetParam().said ? 1u : 0u) << run.output;
    if (GetParam().said && !lines.empty()) {
        EXPECT_NE(lines[0].find(GetParam().said), std::string::npos) << lines[0];
    }
    EXPECT_NE(run.output.find("[       OK ] CameraSettingChild.ConnectsDriverZero"), std::string::npos)
        << "the child did not run its test:\n"
        << run.output;
}

INSTANTIATE_TEST_SUITE_P(Capture, CameraSettingTest,
    ::testing::Values(SettingCase { "TestCamera", "test", TRUE, nullptr },
        SettingCase { "None", "none", FALSE, nullptr },
        SettingCase { "Unparsable", "nonsense !", FALSE,
            "orvika: ORVIKA_CAMERA=\"nonsense !\" is neither a camera found nor a usable GStreamer source" },
        SettingCase { "Description", "videotestsrc is-live=true", TRUE, nullptr },
        SettingCase { "DescriptionEndingInCaps", "videotestsrc is-live=true ! video/x-raw,width=640,height=480", TRUE,
            nullptr },
        SettingCase { "DevicePathNotThere", "/dev/orvika-no-such-camera", FALSE,
            "orvika: camera \"/dev/orvika-no-such-camera\" was not found (" },
        // The child sees no camera, whatever this machine has attached.
        SettingCase { "NoCameraFound", "", FALSE, "orvika: no camera found; sessions run without pictures" }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
