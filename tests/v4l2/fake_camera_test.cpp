// The tests' V4L2 camera itself, through the system calls a V4L2 program
// makes: what the program tests and the hot-plug and source dialog work rely
// on (controls that go inactive and come back, a control read back from the
// state file, frames that poll() announces, an unplug that poll() reports and
// a camera that comes back). Run with the camera preloaded and set up by the
// environment each CTest entry gives (tests/CMakeLists.txt).
#include <gtest/gtest.h>

#include <linux/videodev2.h>

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

const char* Device()
{
    const char* path = std::getenv("FAKE_V4L2_DEVICE");
    return path ? path : "";
}

std::map<std::string, std::string> State()
{
    std::map<std::string, std::string> state;
    std::ifstream file(std::getenv("FAKE_V4L2_STATE"));
    for (std::string line; std::getline(file, line);)
        if (auto at = line.find('='); at != std::string::npos)
            state[line.substr(0, at)] = line.substr(at + 1);
    return state;
}

class Camera {
public:
    Camera()
        : fd_(::open(Device(), O_RDWR | O_NONBLOCK))
    {
    }
    explicit Camera(int fd)
        : fd_(fd)
    {
    }
    ~Camera()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int fd() const { return fd_; }

    // The ioctl's errno, 0 when it succeeded.
    template <typename T>
    int call(unsigned long request, T& arg) const
    {
        return ::ioctl(fd_, request, &arg) == 0 ? 0 : errno;
    }

    v4l2_query_ext_ctrl query(std::uint32_t id) const
    {
        v4l2_query_ext_ctrl q {};
        q.id = id;
        EXPECT_EQ(call(VIDIOC_QUERY_EXT_CTRL, q), 0) << std::hex << id;
        return q;
    }

    int set(std::uint32_t id, int value) const
    {
        v4l2_control c { id, value };
        return call(VIDIOC_S_CTRL, c);
    }

    int get(std::uint32_t id) const
    {
        v4l2_control c { id, 0 };
        EXPECT_EQ(call(VIDIOC_G_CTRL, c), 0);
        return c.value;
    }

private:
    int fd_;
};

// The tests share one camera in one process: each test leaves it with every
// control at its default, whatever the test changed and wherever it stopped.
class FakeCamera : public ::testing::Test {
protected:
    void TearDown() override
    {
        Camera camera;
        if (camera.fd() < 0)
            return;
        // Manual modes first, so that no control is inactive while it is
        // set; the automatic modes last, back to their defaults.
        camera.set(V4L2_CID_AUTO_WHITE_BALANCE, 0);
        camera.set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL);
        std::vector<v4l2_query_ext_ctrl> controls;
        v4l2_query_ext_ctrl q {};
        q.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        while (camera.call(VIDIOC_QUERY_EXT_CTRL, q) == 0) {
            controls.push_back(q);
            q.id |= V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
        }
        for (bool automatic : { false, true }) {
            for (const v4l2_query_ext_ctrl& c : controls) {
                if (bool(c.flags & V4L2_CTRL_FLAG_UPDATE) == automatic) {
                    EXPECT_EQ(camera.set(c.id, int(c.default_value)), 0) << "back to the default: " << c.name;
                }
            }
        }
    }
};

TEST_F(FakeCamera, LooksLikeAVideoDeviceNode)
{
    struct stat st {};
    ASSERT_EQ(::stat(Device(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    EXPECT_EQ(major(st.st_rdev), 81u);
    EXPECT_EQ(::access(Device(), R_OK | W_OK), 0);

    Camera camera;
    ASSERT_GE(camera.fd(), 0);
    struct stat opened {};
    ASSERT_EQ(::fstat(camera.fd(), &opened), 0);
    EXPECT_EQ(opened.st_rdev, st.st_rdev);
    v4l2_capability cap {};
    ASSERT_EQ(camera.call(VIDIOC_QUERYCAP, cap), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(cap.driver), "uvcvideo");
    EXPECT_TRUE(cap.device_caps & V4L2_CAP_VIDEO_CAPTURE);
    EXPECT_TRUE(cap.device_caps & V4L2_CAP_STREAMING);
    v4l2_audio audio {};
    EXPECT_EQ(camera.call(VIDIOC_G_AUDIO, audio), ENOTTY);

    // What sysfs says of the node, read by v4l2-ctl and udev's tools.
    const std::string uevent = "/sys/dev/char/81:" + std::to_string(minor(st.st_rdev)) + "/uevent";
    const int fd = ::open(uevent.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char text[128] {};
    EXPECT_GT(::read(fd, text, sizeof text - 1), 0);
    ::close(fd);
    EXPECT_NE(std::string(text).find("MINOR=" + std::to_string(minor(st.st_rdev)) + "\n"), std::string::npos) << text;
}

TEST_F(FakeCamera, OffersTheModesItIsGiven)
{
    // FAKE_V4L2_MODES=YUYV:640x480@30+15,320x240@30;MJPG:1280x720@30
    Camera camera;
    std::vector<std::string> modes;
    for (std::uint32_t f = 0;; ++f) {
        v4l2_fmtdesc d {};
        d.index = f;
        d.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (camera.call(VIDIOC_ENUM_FMT, d) != 0)
            break;
        for (std::uint32_t s = 0;; ++s) {
            v4l2_frmsizeenum size {};
            size.index = s;
            size.pixel_format = d.pixelformat;
            if (camera.call(VIDIOC_ENUM_FRAMESIZES, size) != 0)
                break;
            for (std::uint32_t i = 0;; ++i) {
                v4l2_frmivalenum interval {};
                interval.index = i;
                interval.pixel_format = d.pixelformat;
                interval.width = size.discrete.width;
                interval.height = size.discrete.height;
                if (camera.call(VIDIOC_ENUM_FRAMEINTERVALS, interval) != 0)
                    break;
                modes.push_back(std::string(reinterpret_cast<const char*>(&d.pixelformat), 4) + " "
                    + std::to_string(size.discrete.width) + "x" + std::to_string(size.discrete.height) + "@"
                    + std::to_string(interval.discrete.denominator / interval.discrete.numerator));
            }
        }
    }
    EXPECT_EQ(modes, (std::vector<std::string> { "YUYV 640x480@30", "YUYV 640x480@15", "YUYV 320x240@30",
                         "MJPG 1280x720@30" }));

    // An unknown format or size becomes an offered one; S_PARM keeps to the
    // rates of the size.
    v4l2_format f {};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    f.fmt.pix.pixelformat = V4L2_PIX_FMT_NV12;
    f.fmt.pix.width = 300;
    f.fmt.pix.height = 200;
    ASSERT_EQ(camera.call(VIDIOC_S_FMT, f), 0);
    EXPECT_EQ(f.fmt.pix.pixelformat, V4L2_PIX_FMT_YUYV);
    EXPECT_EQ(f.fmt.pix.width, 320u);
    EXPECT_EQ(f.fmt.pix.bytesperline, 640u);
    v4l2_streamparm parm {};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = { 1, 15 };
    ASSERT_EQ(camera.call(VIDIOC_S_PARM, parm), 0);
    EXPECT_EQ(parm.parm.capture.timeperframe.denominator, 30u);
    EXPECT_EQ(State()["format"], "YUYV 320x240 1/30");
}

// The controls a source dialog shows, walked as V4L2 programs walk them.
TEST_F(FakeCamera, ControlsGoInactiveWhileTheirAutoModeIsOn)
{
    Camera camera;
    std::vector<std::string> names;
    v4l2_query_ext_ctrl q {};
    q.id = V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    while (camera.call(VIDIOC_QUERY_EXT_CTRL, q) == 0) {
        names.push_back(q.name);
        q.id |= V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND;
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_EQ(names.front(), "Brightness");

    EXPECT_TRUE(camera.query(V4L2_CID_AUTO_WHITE_BALANCE).flags & V4L2_CTRL_FLAG_UPDATE);
    EXPECT_TRUE(camera.query(V4L2_CID_WHITE_BALANCE_TEMPERATURE).flags & V4L2_CTRL_FLAG_INACTIVE);
    EXPECT_TRUE(camera.query(V4L2_CID_EXPOSURE_ABSOLUTE).flags & V4L2_CTRL_FLAG_INACTIVE);
    ASSERT_EQ(camera.set(V4L2_CID_AUTO_WHITE_BALANCE, 0), 0);
    ASSERT_EQ(camera.set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL), 0);
    EXPECT_FALSE(camera.query(V4L2_CID_WHITE_BALANCE_TEMPERATURE).flags & V4L2_CTRL_FLAG_INACTIVE);
    EXPECT_FALSE(camera.query(V4L2_CID_EXPOSURE_ABSOLUTE).flags & V4L2_CTRL_FLAG_INACTIVE);

    // Another descriptor sees the same controls; the state file has them.
    Camera other;
    EXPECT_EQ(other.get(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    ASSERT_EQ(other.set(V4L2_CID_WHITE_BALANCE_TEMPERATURE, 5004), 0);
    auto state = State();
    EXPECT_EQ(state["white_balance_automatic"], "0");
    EXPECT_EQ(state["white_balance_temperature"], "5000"); // rounded to the step of 10
    EXPECT_EQ(state["auto_exposure"], "1");
    ASSERT_EQ(camera.set(V4L2_CID_AUTO_WHITE_BALANCE, 1), 0);
    ASSERT_EQ(camera.set(V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY), 0);
}

TEST_F(FakeCamera, RefusesWhatADriverRefuses)
{
    Camera camera;
    struct Case {
        std::uint32_t id;
        int value;
        int error;
    };
    for (Case c : std::vector<Case> {
             { V4L2_CID_EXPOSURE_AUTO, 0, EINVAL }, // a hole in the menu
             { V4L2_CID_EXPOSURE_AUTO, 4, ERANGE },
             { V4L2_CID_POWER_LINE_FREQUENCY, -1, ERANGE },
             { V4L2_CID_HUE, 1, EINVAL }, // not a control of this camera
         })
        EXPECT_EQ(camera.set(c.id, c.value), c.error) << std::hex << c.id << " = " << std::dec << c.value;
    v4l2_querymenu hole {};
    hole.id = V4L2_CID_EXPOSURE_AUTO;
    hole.index = 2;
    EXPECT_EQ(camera.call(VIDIOC_QUERYMENU, hole), EINVAL);
    hole.index = 3;
    EXPECT_EQ(camera.call(VIDIOC_QUERYMENU, hole), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(hole.name), "Aperture Priority Mode");

    // Extended controls: all or nothing, and the defaults on request.
    v4l2_ext_control pair[2] {};
    pair[0].id = V4L2_CID_BRIGHTNESS;
    pair[0].value = 20;
    pair[1].id = V4L2_CID_EXPOSURE_AUTO;
    pair[1].value = 2;
    v4l2_ext_controls all {};
    all.count = 2;
    all.controls = pair;
    EXPECT_EQ(camera.call(VIDIOC_S_EXT_CTRLS, all), EINVAL);
    EXPECT_EQ(camera.get(V4L2_CID_BRIGHTNESS), 0);
    pair[1].value = 1;
    ASSERT_EQ(camera.call(VIDIOC_S_EXT_CTRLS, all), 0);
    EXPECT_EQ(camera.get(V4L2_CID_BRIGHTNESS), 20);
    all.which = V4L2_CTRL_WHICH_DEF_VAL;
    ASSERT_EQ(camera.call(VIDIOC_G_EXT_CTRLS, all), 0);
    EXPECT_EQ(pair[0].value, 0);
    EXPECT_EQ(pair[1].value, V4L2_EXPOSURE_APERTURE_PRIORITY);
    all.which = 0; // the defaults just read, written back for the tests after this one
    ASSERT_EQ(camera.call(VIDIOC_S_EXT_CTRLS, all), 0);
}

// Streams as GStreamer's buffer pool does: buffers mapped through one
// descriptor, queued and dequeued through a duplicate of it after poll().
struct Stream {
    explicit Stream(const Camera& camera, std::uint32_t count = 4)
        : camera(camera)
    {
        v4l2_format f {};
        f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        EXPECT_EQ(camera.call(VIDIOC_G_FMT, f), 0);
        sizeimage = f.fmt.pix.sizeimage;
        width = f.fmt.pix.width;
        height = f.fmt.pix.height;
        v4l2_requestbuffers r {};
        r.count = count;
        r.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        r.memory = V4L2_MEMORY_MMAP;
        requested = camera.call(VIDIOC_REQBUFS, r);
        for (std::uint32_t i = 0; requested == 0 && i < r.count; ++i) {
            v4l2_buffer b = buffer(i);
            EXPECT_EQ(camera.call(VIDIOC_QUERYBUF, b), 0);
            void* p = ::mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, camera.fd(), b.m.offset);
            EXPECT_NE(p, MAP_FAILED);
            maps.push_back({ static_cast<std::uint8_t*>(p), b.length });
            EXPECT_EQ(camera.call(VIDIOC_QBUF, b), 0);
        }
    }
    ~Stream()
    {
        for (auto [p, length] : maps)
            ::munmap(p, length);
    }
    static v4l2_buffer buffer(std::uint32_t index)
    {
        v4l2_buffer b {};
        b.index = index;
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        return b;
    }
    const Camera& camera;
    int requested = 0;
    std::uint32_t sizeimage = 0, width = 0, height = 0;
    std::vector<std::pair<std::uint8_t*, std::size_t>> maps;
};

short Poll(int fd, int milliseconds)
{
    pollfd p { fd, POLLIN | POLLPRI, 0 };
    return ::poll(&p, 1, milliseconds) == 1 ? p.revents : 0;
}

// A poll on a node that is not streaming: videobuf2 has nothing to wait for
// and answers at once, POLLERR (vb2_core_poll), whatever the timeout.
void ExpectIdleAnswer(int fd, const char* when)
{
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Poll(fd, 5000), POLLERR) << when;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2)) << when << ": not at once";
}

TEST_F(FakeCamera, PollSaysWhenAFrameCanBeDequeued)
{
    Camera camera;
    Stream stream(camera);
    ASSERT_EQ(stream.requested, 0);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    const int dup = ::dup(camera.fd());
    v4l2_buffer b = Stream::buffer(0);
    EXPECT_EQ(::ioctl(dup, VIDIOC_DQBUF, &b), -1) << "a frame before streaming";
    EXPECT_EQ(errno, EINVAL);
    ExpectIdleAnswer(dup, "before STREAMON");
    ASSERT_EQ(camera.call(VIDIOC_STREAMON, type), 0);

    std::vector<std::uint32_t> sequences;
    for (int n = 0; n < 5; ++n) {
        ASSERT_TRUE(Poll(dup, 2000) & POLLIN);
        ASSERT_EQ(::ioctl(dup, VIDIOC_DQBUF, &b), 0);
        EXPECT_EQ(b.bytesused, stream.sizeimage);
        sequences.push_back(b.sequence);
        // YUYV of the bars: the white bar's luma at the top left, dark below.
        const std::uint8_t* frame = stream.maps[b.index].first;
        EXPECT_GT(frame[0], 170);
        EXPECT_LT(frame[std::size_t(stream.height - 1) * stream.width * 2], 40);
        ASSERT_EQ(::ioctl(dup, VIDIOC_QBUF, &b), 0);
    }
    EXPECT_LT(sequences.front(), sequences.back());

    // Another program's open: it may read, but not take the buffers or the format.
    Camera other;
    Stream refused(other);
    EXPECT_EQ(refused.requested, EBUSY);
    v4l2_format f {};
    f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(other.call(VIDIOC_G_FMT, f), 0);
    EXPECT_EQ(other.call(VIDIOC_S_FMT, f), EBUSY);
    EXPECT_EQ(State()["streaming"], "1");

    ASSERT_EQ(camera.call(VIDIOC_STREAMOFF, type), 0);
    ExpectIdleAnswer(dup, "after STREAMOFF, frames nobody dequeued forgotten (no POLLIN)");
    ::close(dup);
    EXPECT_EQ(State()["streaming"], "0");
}

// Buffers as videobuf2 gives them: REQBUFS and CREATE_BUFS answer with the
// same capabilities (orphaned buffers among them, which the program's drain
// setting is about); CREATE_BUFS adds buffers, while streaming too; REQBUFS
// while streaming is refused and leaves the stream as it was.
TEST_F(FakeCamera, AnswersBufferRequestsAsVideobuf2Does)
{
    Camera camera;
    v4l2_requestbuffers ask {};
    ask.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ask.memory = V4L2_MEMORY_MMAP;
    ASSERT_EQ(camera.call(VIDIOC_REQBUFS, ask), 0);
    const std::uint32_t capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;
    EXPECT_EQ(ask.capabilities, capabilities);
    v4l2_create_buffers create {};
    create.memory = V4L2_MEMORY_MMAP;
    create.format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(camera.call(VIDIOC_CREATE_BUFS, create), 0) << "count 0 only asks";
    EXPECT_EQ(create.capabilities, capabilities);

    Stream stream(camera, 4);
    ASSERT_EQ(stream.requested, 0);
    create.count = 2;
    ASSERT_EQ(camera.call(VIDIOC_G_FMT, create.format), 0);
    create.format.fmt.pix.sizeimage -= 2;
    EXPECT_EQ(camera.call(VIDIOC_CREATE_BUFS, create), EINVAL) << "smaller than the format needs";
    create.format.fmt.pix.sizeimage += 2;
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(camera.call(VIDIOC_STREAMON, type), 0);
    ASSERT_EQ(camera.call(VIDIOC_CREATE_BUFS, create), 0) << "added while streaming";
    EXPECT_EQ(create.index, 4u);
    EXPECT_EQ(create.count, 2u);
    EXPECT_EQ(create.capabilities, capabilities);
    v4l2_buffer added = Stream::buffer(5);
    ASSERT_EQ(camera.call(VIDIOC_QUERYBUF, added), 0);
    EXPECT_EQ(added.length, stream.sizeimage);
    void* p = ::mmap(nullptr, added.length, PROT_READ | PROT_WRITE, MAP_SHARED, camera.fd(), added.m.offset);
    ASSERT_NE(p, MAP_FAILED);
    stream.maps.push_back({ static_cast<std::uint8_t*>(p), added.length });

    v4l2_requestbuffers again {};
    again.count = 4;
    again.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    again.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(camera.call(VIDIOC_REQBUFS, again), EBUSY) << "REQBUFS while streaming";
    EXPECT_EQ(State()["streaming"], "1");
    v4l2_buffer b = Stream::buffer(0);
    ASSERT_TRUE(Poll(camera.fd(), 2000) & POLLIN) << "the stream stopped";
    EXPECT_EQ(camera.call(VIDIOC_DQBUF, b), 0) << "the buffers were freed";

    // uvcvideo streams only.
    char byte;
    EXPECT_EQ(::read(camera.fd(), &byte, 1), -1);
    EXPECT_EQ(errno, EINVAL);

    // Stopped, the buffers still mapped: freed all the same (orphaned).
    ASSERT_EQ(camera.call(VIDIOC_STREAMOFF, type), 0);
    again.count = 0;
    EXPECT_EQ(camera.call(VIDIOC_REQBUFS, again), 0);
}

// FAKE_V4L2_OLD_KERNEL=1: a kernel before 5.0 neither orphans buffers nor
// says it can, and refuses to free those still mapped.
TEST(FakeCameraOldKernel, KeepsBuffersStillMapped)
{
    Camera camera;
    auto stream = std::make_unique<Stream>(camera, 4);
    ASSERT_EQ(stream->requested, 0);
    v4l2_requestbuffers free {};
    free.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    free.memory = V4L2_MEMORY_MMAP;
    EXPECT_EQ(camera.call(VIDIOC_REQBUFS, free), EBUSY);
    EXPECT_EQ(free.capabilities, std::uint32_t(V4L2_BUF_CAP_SUPPORTS_MMAP));
    v4l2_create_buffers create {};
    create.memory = V4L2_MEMORY_MMAP;
    create.format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(camera.call(VIDIOC_CREATE_BUFS, create), 0);
    EXPECT_EQ(create.capabilities, std::uint32_t(V4L2_BUF_CAP_SUPPORTS_MMAP));
    stream.reset(); // unmapped
    EXPECT_EQ(camera.call(VIDIOC_REQBUFS, free), 0);
}

// FAKE_V4L2_FAULT=busy-stream: the USB bus has not the bandwidth for the
// stream, which uvcvideo says at STREAMON.
TEST(FakeCameraNoBandwidth, RefusesToStreamWithEnospc)
{
    Camera camera;
    Stream stream(camera);
    ASSERT_EQ(stream.requested, 0);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    EXPECT_EQ(camera.call(VIDIOC_STREAMON, type), ENOSPC);
    EXPECT_NE(State()["streaming"], "1");
}

// FAKE_V4L2_CONTROL_TIMEOUT=white_balance_automatic, _MS=300: the camera
// does not answer for automatic white balance. As uvcvideo, each read or
// write of it waits the control timeout and fails with ETIMEDOUT; its ranges
// and default come from the driver's memory at once; the temperature's
// query, which reads its automatic mode's current value for its INACTIVE
// flag, waits and fails too. The other controls answer at once.
TEST(FakeCameraSilentControl, TimesOutWhatReachesTheControl)
{
    using Clock = std::chrono::steady_clock;
    Camera camera;
    ASSERT_GE(camera.fd(), 0);
    // The waits this process's camera began (the state file, rewritten at
    // each, is a run before's until the first).
    auto timeouts = [] { auto state = State(); return state.count("timeouts") ? std::stol(state["timeouts"]) : -1L; };
    // Each call on the camera: its errno and how long it took.
    auto timed = [](auto&& call) {
        const auto t0 = Clock::now();
        const int error = call();
        return std::make_pair(error, Clock::now() - t0);
    };
    using namespace std::chrono_literals;
    v4l2_control automatic { V4L2_CID_AUTO_WHITE_BALANCE, 0 };
    v4l2_control setAutomatic { V4L2_CID_AUTO_WHITE_BALANCE, 0 };
    v4l2_ext_control both[2] { { V4L2_CID_BRIGHTNESS, 0, {}, {} }, { V4L2_CID_AUTO_WHITE_BALANCE, 0, {}, {} } };
    v4l2_ext_controls current {};
    current.which = V4L2_CTRL_WHICH_CUR_VAL;
    current.count = 2;
    current.controls = both;
    v4l2_ext_controls written = current;
    v4l2_query_ext_ctrl temperature {};
    temperature.id = V4L2_CID_WHITE_BALANCE_TEMPERATURE;
    v4l2_queryctrl afterFrequency {};
    afterFrequency.id = V4L2_CID_POWER_LINE_FREQUENCY | V4L2_CTRL_FLAG_NEXT_CTRL;
    struct Case {
        const char* what;
        std::function<int()> call;
    };
    const Case silent[] = {
        { "G_CTRL", [&] { return camera.call(VIDIOC_G_CTRL, automatic); } },
        { "S_CTRL", [&] { return camera.call(VIDIOC_S_CTRL, setAutomatic); } },
        { "G_EXT_CTRLS", [&] { return camera.call(VIDIOC_G_EXT_CTRLS, current); } },
        { "S_EXT_CTRLS", [&] { return camera.call(VIDIOC_S_EXT_CTRLS, written); } },
        { "QUERY_EXT_CTRL of the temperature", [&] { return camera.call(VIDIOC_QUERY_EXT_CTRL, temperature); } },
        { "QUERYCTRL walking onto the temperature", [&] { return camera.call(VIDIOC_QUERYCTRL, afterFrequency); } },
    };
    for (const Case& c : silent) {
        auto [error, took] = timed(c.call);
        EXPECT_EQ(error, ETIMEDOUT) << c.what;
        EXPECT_GE(took, 300ms) << c.what << ": answered before the control timeout";
        EXPECT_LT(took, 3s) << c.what;
    }
    EXPECT_EQ(current.error_idx, 1u) << "the control that timed out";
    EXPECT_EQ(written.error_idx, 1u);
    EXPECT_EQ(State()["white_balance_automatic"], "1") << "a write that timed out changes nothing";
    EXPECT_EQ(timeouts(), long(std::size(silent)));

    v4l2_query_ext_ctrl ranges {};
    ranges.id = V4L2_CID_AUTO_WHITE_BALANCE;
    v4l2_ext_controls defaults = current;
    defaults.which = V4L2_CTRL_WHICH_DEF_VAL;
    v4l2_control brightness { V4L2_CID_BRIGHTNESS, 0 };
    v4l2_query_ext_ctrl exposure {};
    exposure.id = V4L2_CID_EXPOSURE_ABSOLUTE; // governed by auto exposure, which answers
    const Case answering[] = {
        { "QUERY_EXT_CTRL of automatic white balance", [&] { return camera.call(VIDIOC_QUERY_EXT_CTRL, ranges); } },
        { "G_EXT_CTRLS of the defaults", [&] { return camera.call(VIDIOC_G_EXT_CTRLS, defaults); } },
        { "G_CTRL of brightness", [&] { return camera.call(VIDIOC_G_CTRL, brightness); } },
        { "QUERY_EXT_CTRL of the exposure time", [&] { return camera.call(VIDIOC_QUERY_EXT_CTRL, exposure); } },
    };
    for (const Case& c : answering) {
        auto [error, took] = timed(c.call);
        EXPECT_EQ(error, 0) << c.what;
        EXPECT_LT(took, 200ms) << c.what;
    }
    EXPECT_EQ(ranges.default_value, 1);
    EXPECT_EQ(both[1].value, 1) << "the default of automatic white balance";
    EXPECT_EQ(timeouts(), long(std::size(silent)));
}

// The node of a camera gone, as the V4L2 core answers on it.
void ExpectDead(const Camera& camera)
{
    pollfd p { camera.fd(), POLLIN | POLLPRI, 0 };
    EXPECT_EQ(::poll(&p, 1, 2000), 1);
    EXPECT_EQ(p.revents, POLLERR | POLLHUP | POLLPRI);
    p.events = POLLIN;
    EXPECT_EQ(::poll(&p, 1, 0), 1);
    EXPECT_EQ(p.revents, POLLERR | POLLHUP) << "POLLPRI only when asked for";
    char byte;
    EXPECT_EQ(::read(camera.fd(), &byte, 1), -1);
    EXPECT_EQ(errno, ENODEV);
    v4l2_capability cap {};
    EXPECT_EQ(camera.call(VIDIOC_QUERYCAP, cap), ENODEV);
}

std::string Path(unsigned minor)
{
    return "/dev/video" + std::to_string(minor);
}

// Waits up to 5 s for the camera to be plugged in again; its path then.
std::string WaitBack()
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (State()["present"] != "1" && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return State()["present"] == "1" ? State()["path"] : "";
}

// FAKE_V4L2_DEVICE=/dev/video61, FAKE_V4L2_UNPLUG_FILE, FAKE_V4L2_REPLUG_MS=300:
// unplugged when the test says, whatever the camera is doing.
TEST(FakeCameraUnplugFile, ComesBackAtANewNumberWhileTheOldIsOpen)
{
    const std::string unplug = std::getenv("FAKE_V4L2_UNPLUG_FILE");
    std::remove(unplug.c_str()); // left by a run stopped half way
    auto unplugNow = [&] {
        std::ofstream { unplug };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (::access(unplug.c_str(), F_OK) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return State()["present"] == "0";
    };
    {
        // Idle: a poll for frames is answered at once (not streaming); a
        // poll waiting for its events is woken by the unplug.
        Camera idle;
        ASSERT_GE(idle.fd(), 0);
        ExpectIdleAnswer(idle.fd(), "idle");
        pollfd p { idle.fd(), POLLPRI, 0 };
        short woken = 0;
        std::thread poller([&] {
            if (::poll(&p, 1, 5000) == 1)
                woken = p.revents;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(unplugNow());
        poller.join();
        EXPECT_EQ(woken, POLLERR | POLLHUP | POLLPRI) << "a poll waiting on the camera was not woken";
        ExpectDead(idle);
    }
    // Nothing of before open: back at its own number.
    EXPECT_EQ(WaitBack(), Device());

    Camera held;
    ASSERT_GE(held.fd(), 0);
    ASSERT_TRUE(unplugNow());
    EXPECT_EQ(WaitBack(), Path(62)) << "a descriptor of before holds /dev/video61";
    struct stat st {};
    EXPECT_EQ(::stat(Device(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    ASSERT_EQ(::stat(Path(62).c_str(), &st), 0);
    EXPECT_EQ(minor(st.st_rdev), 62u);
    const int fd = ::open(Path(62).c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    v4l2_capability cap {};
    EXPECT_EQ(::ioctl(fd, VIDIOC_QUERYCAP, &cap), 0);
    EXPECT_EQ(::close(fd), 0);
    ExpectDead(held);
}

// FAKE_V4L2_UNPLUG_AT=open: pulled out while it is being opened.
TEST(FakeCameraUnplugAtOpen, GivesADeadDescriptor)
{
    std::ofstream { std::getenv("FAKE_V4L2_UNPLUG_FILE") };
    Camera camera;
    ASSERT_GE(camera.fd(), 0);
    ExpectDead(camera);
    EXPECT_EQ(::access(Device(), F_OK), -1);
    EXPECT_EQ(State()["unplugs"], "1");
}

// FAKE_V4L2_UNPLUG_AFTER=5, FAKE_V4L2_REPLUG_MS=500
TEST(FakeCameraUnplugged, IsGoneAndComesBack)
{
    Camera camera;
    ASSERT_EQ(camera.set(V4L2_CID_BRIGHTNESS, 30), 0);
    Stream stream(camera);
    ASSERT_EQ(stream.requested, 0);
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    ASSERT_EQ(camera.call(VIDIOC_STREAMON, type), 0);
    // The unplug comes right after the fifth frame, whatever this thread is doing.
    int frames = 0;
    while (frames < 10 && Poll(camera.fd(), 2000) == POLLIN) {
        v4l2_buffer b = Stream::buffer(0);
        if (camera.call(VIDIOC_DQBUF, b) != 0 || camera.call(VIDIOC_QBUF, b) != 0)
            break;
        ++frames;
    }
    EXPECT_LE(frames, 5);
    EXPECT_TRUE(Poll(camera.fd(), 2000) & POLLERR);
    ExpectDead(camera);
    v4l2_capability cap {};
    EXPECT_EQ(camera.call(VIDIOC_QUERYCAP, cap), ENODEV);
    struct stat st {};
    EXPECT_EQ(::stat(Device(), &st), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(::open(Device(), O_RDWR), -1);
    EXPECT_EQ(State()["present"], "0");

    // This descriptor still open, the camera comes back at the next number.
    const std::string path = WaitBack();
    EXPECT_EQ(path, Path(62));
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(fd, 0) << "the camera did not come back";
    Camera back(fd);
    EXPECT_EQ(back.get(V4L2_CID_BRIGHTNESS), 0) << "a camera plugged in again starts from its defaults";
    EXPECT_EQ(camera.call(VIDIOC_QUERYCAP, cap), ENODEV) << "a descriptor of before stays dead";
    Stream again(back);
    EXPECT_EQ(again.requested, 0) << "the buffers of the dead descriptor were not let go";
    ASSERT_EQ(back.call(VIDIOC_STREAMON, type), 0);
    EXPECT_TRUE(Poll(back.fd(), 2000) & POLLIN);
    EXPECT_EQ(State()["unplugs"], "1");
}

} // namespace
