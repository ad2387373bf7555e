// A V4L2 camera's own controls, against a fake device that answers the
// control ioctls with a UVC webcam's controls: walked in id order across
// their classes, sparse menus, auto modes that make their manual values
// inactive. The fake is strict where a driver may not be: it refuses a write
// to an inactive control and any value off the range, step or menu.
#include "platform/capture/v4l2/v4l2_controls.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

struct FakeControl {
    std::uint32_t id;
    std::uint32_t type;
    const char* name;
    std::int64_t min;
    std::int64_t max;
    std::uint64_t step;
    std::int32_t value;
    std::uint32_t flags = 0;
    std::map<std::uint32_t, std::string> menu = {};     // index -> name
    std::map<std::uint32_t, std::int64_t> numbers = {}; // index -> value, for an integer menu
};

constexpr std::uint32_t kClassFlags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;

// Listed out of id order on purpose: the device, not the table, orders them.
std::vector<FakeControl> WebcamControls()
{
    return {
        { V4L2_CID_CAMERA_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "Camera Controls", 0, 0, 0, 0, kClassFlags },
        { V4L2_CID_EXPOSURE_AUTO, V4L2_CTRL_TYPE_MENU, "Auto Exposure", 0, 3, 1, V4L2_EXPOSURE_APERTURE_PRIORITY, 0,
            { { 1, "Manual Mode" }, { 3, "Aperture Priority Mode" } } },
        { V4L2_CID_EXPOSURE_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Exposure Time, Absolute", 3, 2047, 1, 250,
            V4L2_CTRL_FLAG_INACTIVE },
        { V4L2_CID_FOCUS_ABSOLUTE, V4L2_CTRL_TYPE_INTEGER, "Focus, Absolute", 0, 250, 5, 0, V4L2_CTRL_FLAG_INACTIVE },
        { V4L2_CID_FOCUS_AUTO, V4L2_CTRL_TYPE_BOOLEAN, "Focus, Automatic Continuous", 0, 1, 1, 1 },
        { V4L2_CID_PAN_RESET, V4L2_CTRL_TYPE_BUTTON, "Pan, Reset", 0, 0, 0, 0, V4L2_CTRL_FLAG_WRITE_ONLY },
        { V4L2_CID_PRIVACY, V4L2_CTRL_TYPE_BOOLEAN, "Privacy", 0, 1, 1, 0, V4L2_CTRL_FLAG_READ_ONLY },
        { V4L2_CID_AUTO_EXPOSURE_BIAS, V4L2_CTRL_TYPE_INTEGER_MENU, "Auto Exposure, Bias", 0, 2, 1, 1, 0, {},
            { { 0, -1000 }, { 1, 0 }, { 2, 1000 } } },
        { V4L2_CID_USER_CLASS, V4L2_CTRL_TYPE_CTRL_CLASS, "User Controls", 0, 0, 0, 0, kClassFlags },
        { V4L2_CID_BRIGHTNESS, V4L2_CTRL_TYPE_INTEGER, "Brightness", -64, 64, 4, 0 },
        { V4L2_CID_HUE, V4L2_CTRL_TYPE_INTEGER, "Hue", -40, 40, 1, 0, V4L2_CTRL_FLAG_DISABLED },
        { V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CTRL_TYPE_BOOLEAN, "White Balance, Automatic", 0, 1, 1, 1 },
        { V4L2_CID_GAIN, V4L2_CTRL_TYPE_INTEGER, "Gain", 0, 255, 1, 64 },
        { V4L2_CID_POWER_LINE_FREQUENCY, V4L2_CTRL_TYPE_MENU, "Power Line Frequency", 0, 2, 1, 2, 0,
            { { 0, "Disabled" }, { 1, "50 Hz" }, { 2, "60 Hz" } } },
        { V4L2_CID_WHITE_BALANCE_TEMPERATURE, V4L2_CTRL_TYPE_INTEGER, "White Balance Temperature", 2800, 6500, 10, 4600,
            V4L2_CTRL_FLAG_INACTIVE },
        { V4L2_CID_PIXEL_RATE, V4L2_CTRL_TYPE_INTEGER64, "Pixel Rate", 1, INT64_MAX, 1, 0, V4L2_CTRL_FLAG_READ_ONLY },
    };
}

// Each auto mode and the manual value it makes inactive while it is on.
struct AutoMode {
    std::uint32_t mode;
    std::int32_t manualWhen; // the mode's value in which the manual value counts
    std::uint32_t governed;
};
constexpr AutoMode kAutoModes[] = {
    { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL, V4L2_CID_EXPOSURE_ABSOLUTE },
    { V4L2_CID_FOCUS_AUTO, 0, V4L2_CID_FOCUS_ABSOLUTE },
    { V4L2_CID_AUTO_WHITE_BALANCE, 0, V4L2_CID_WHITE_BALANCE_TEMPERATURE },
};

constexpr int kFakeFd = 42;

class FakeWebcam {
public:
    std::vector<FakeControl> controls = WebcamControls();
    bool extendedQuery = true;
    int openError = 0;
    std::set<std::uint32_t> failingReads;
    std::set<std::uint32_t> failingWrites;
    std::vector<std::pair<std::uint32_t, int>> writes; // the writes it took, in order
    int opened = 0;
    int closed = 0;

    FakeControl* find(std::uint32_t id)
    {
        for (FakeControl& c : controls)
            if (c.id == id)
                return &c;
        return nullptr;
    }

    int ioctl(int fd, unsigned long request, void* arg)
    {
        if (fd != kFakeFd)
            return Fail(EBADF);
        switch (request) {
        case VIDIOC_QUERY_EXT_CTRL:
            return extendedQuery ? queryExtended(*static_cast<v4l2_query_ext_ctrl*>(arg)) : Fail(ENOTTY);
        case VIDIOC_QUERYCTRL:
            return query(*static_cast<v4l2_queryctrl*>(arg));
        case VIDIOC_QUERYMENU:
            return queryMenu(*static_cast<v4l2_querymenu*>(arg));
        case VIDIOC_G_CTRL:
            return get(*static_cast<v4l2_control*>(arg));
        case VIDIOC_S_CTRL:
            return set(*static_cast<v4l2_control*>(arg));
        default:
            return Fail(ENOTTY);
        }
    }

private:
    static int Fail(int error)
    {
        errno = error;
        return -1;
    }

    // With V4L2_CTRL_FLAG_NEXT_CTRL, the control with the next higher id.
    FakeControl* lookUp(std::uint32_t id)
    {
        if (!(id & V4L2_CTRL_FLAG_NEXT_CTRL))
            return find(id);
        const std::uint32_t after = id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
        FakeControl* next = nullptr;
        for (FakeControl& c : controls)
            if (c.id > after && (!next || c.id < next->id))
                next = &c;
        return next;
    }

    template <typename Query>
    int fill(Query& q)
    {
        FakeControl* c = lookUp(q.id);
        if (!c)
            return Fail(EINVAL);
        q.id = c->id;
        q.type = c->type;
        std::snprintf(reinterpret_cast<char*>(q.name), sizeof q.name, "%s", c->name);
        q.minimum = decltype(q.minimum)(std::min<std::int64_t>(c->min, INT32_MAX));
        q.maximum = decltype(q.maximum)(std::min<std::int64_t>(c->max, INT32_MAX));
        q.step = decltype(q.step)(c->step);
        q.flags = c->flags;
        return 0;
    }

    int queryExtended(v4l2_query_ext_ctrl& q)
    {
        int result = fill(q);
        if (result == 0)
            q.maximum = find(q.id)->max;
        return result;
    }

    int query(v4l2_queryctrl& q) { return fill(q); }

    int queryMenu(v4l2_querymenu& item)
    {
        FakeControl* c = find(item.id);
        if (!c)
            return Fail(EINVAL);
        if (c->type == V4L2_CTRL_TYPE_MENU && c->menu.count(item.index)) {
            std::snprintf(reinterpret_cast<char*>(item.name), sizeof item.name, "%s", c->menu[item.index].c_str());
            return 0;
        }
        if (c->type == V4L2_CTRL_TYPE_INTEGER_MENU && c->numbers.count(item.index)) {
            item.value = c->numbers[item.index];
            return 0;
        }
        return Fail(EINVAL);
    }

    int get(v4l2_control& request)
    {
        FakeControl* c = find(request.id);
        if (!c)
            return Fail(EINVAL);
        if (failingReads.count(c->id))
            return Fail(EIO);
        if (c->flags & V4L2_CTRL_FLAG_WRITE_ONLY)
            return Fail(EACCES);
        request.value = c->value;
        return 0;
    }

    // Stricter than the kernel, which would round an integer itself: a value
    // off the range or the step, or not in the menu, is refused, so a write
    // only lands when the caller made it valid.
    bool valid(const FakeControl& c, std::int32_t value) const
    {
        if (c.type == V4L2_CTRL_TYPE_MENU)
            return c.menu.count(std::uint32_t(value)) > 0;
        if (c.type == V4L2_CTRL_TYPE_INTEGER_MENU)
            return c.numbers.count(std::uint32_t(value)) > 0;
        return value >= c.min && value <= c.max && (value - c.min) % std::int64_t(c.step) == 0;
    }

    int set(v4l2_control& request)
    {
        FakeControl* c = find(request.id);
        if (!c)
            return Fail(EINVAL);
        if (failingWrites.count(c->id))
            return Fail(EIO);
        if (c->flags & (V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_INACTIVE))
            return Fail(EACCES);
        if (!valid(*c, request.value))
            return Fail(ERANGE);
        c->value = request.value;
        writes.emplace_back(c->id, c->value);
        for (const AutoMode& mode : kAutoModes)
            if (mode.mode == c->id) {
                FakeControl* governed = find(mode.governed);
                governed->flags &= ~V4L2_CTRL_FLAG_INACTIVE;
                if (c->value != mode.manualWhen)
                    governed->flags |= V4L2_CTRL_FLAG_INACTIVE;
            }
        return 0;
    }
};

FakeWebcam* gWebcam = nullptr;

int FakeOpen(const char*)
{
    if (gWebcam->openError) {
        errno = gWebcam->openError;
        return -1;
    }
    ++gWebcam->opened;
    return kFakeFd;
}

int FakeClose(int fd)
{
    if (fd == kFakeFd)
        ++gWebcam->closed;
    return 0;
}

int FakeIoctl(int fd, unsigned long request, void* arg)
{
    return gWebcam->ioctl(fd, request, arg);
}

const V4l2Device kFakeDevice { FakeOpen, FakeClose, FakeIoctl };

// The capture log's lines while it lives.
class CaptureLog {
public:
    CaptureLog()
    {
        QLoggingCategory::setFilterRules("orvika.capture.info=true");
        lines_ = &lines;
        previous_ = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString& text) { lines_->push_back(text.toStdString()); });
    }
    ~CaptureLog()
    {
        qInstallMessageHandler(previous_);
        QLoggingCategory::setFilterRules(QString());
        lines_ = nullptr;
    }
    bool has(const std::string& part) const
    {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(part) != l.npos; });
    }
    std::vector<std::string> lines;

private:
    static inline std::vector<std::string>* lines_ = nullptr;
    QtMessageHandler previous_ = nullptr;
};

class V4l2ControlsTest : public ::testing::Test {
protected:
    void SetUp() override { gWebcam = &webcam; }
    void TearDown() override { gWebcam = nullptr; }

    std::unique_ptr<V4l2Controls> open() { return V4l2Controls::Open("/dev/video0", kFakeDevice); }

    FakeWebcam webcam;
};

std::string Row(const SourceControl& c)
{
    std::string text = c.name + " | " + c.label + " | " + std::to_string(c.min) + ".." + std::to_string(c.max)
        + " | " + std::to_string(c.value);
    for (std::size_t i = 0; i < c.choices.size(); ++i)
        text += (i ? ", " : " | ") + c.choices[i];
    return text;
}

std::vector<std::string> Rows(const std::vector<SourceControl>& controls)
{
    std::vector<std::string> rows;
    for (const SourceControl& c : controls)
        rows.push_back(Row(c));
    return rows;
}

// Disabled, read-only, class, button and 64-bit controls are left out; the
// inactive manual values stay; menus list only the items the device names.
const std::vector<std::string> kWebcamRows = {
    "brightness | Brightness | -64..64 | 0",
    "white_balance_automatic | White Balance, Automatic | 0..1 | 1 | Off, On",
    "gain | Gain | 0..255 | 64",
    "power_line_frequency | Power Line Frequency | 0..2 | 2 | Disabled, 50 Hz, 60 Hz",
    "white_balance_temperature | White Balance Temperature | 2800..6500 | 4600",
    "auto_exposure | Auto Exposure | 0..1 | 1 | Manual Mode, Aperture Priority Mode",
    "exposure_time_absolute | Exposure Time, Absolute | 3..2047 | 250",
    "focus_absolute | Focus, Absolute | 0..250 | 0",
    "focus_automatic_continuous | Focus, Automatic Continuous | 0..1 | 1 | Off, On",
    "auto_exposure_bias | Auto Exposure, Bias | 0..2 | 1 | -1000, 0, 1000",
};

TEST_F(V4l2ControlsTest, DescribesTheAdjustableControlsInDeviceOrder)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    EXPECT_EQ(Rows(controls->describe()), kWebcamRows);
}

TEST_F(V4l2ControlsTest, DescribesTheSameThroughTheOlderQueryIoctl)
{
    webcam.extendedQuery = false;
    auto controls = open();
    ASSERT_TRUE(controls);
    EXPECT_EQ(Rows(controls->describe()), kWebcamRows);
}

TEST_F(V4l2ControlsTest, DescribeReadsTheCurrentValuesEachTime)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    controls->describe();
    webcam.find(V4L2_CID_GAIN)->value = 200;
    webcam.find(V4L2_CID_EXPOSURE_AUTO)->value = V4L2_EXPOSURE_MANUAL;
    const std::vector<std::string> rows = Rows(controls->describe());
    EXPECT_EQ(rows[2], "gain | Gain | 0..255 | 200");
    EXPECT_EQ(rows[5], "auto_exposure | Auto Exposure | 0..1 | 0 | Manual Mode, Aperture Priority Mode");
}

struct ApplyCase {
    const char* name;
    std::vector<std::pair<std::string, int>> changes; // by object name, in the dialog's terms
    std::vector<std::pair<std::uint32_t, int>> writes;
};

void PrintTo(const ApplyCase& c, std::ostream* os)
{
    *os << c.name;
}

class V4l2ApplyTest : public V4l2ControlsTest, public ::testing::WithParamInterface<ApplyCase> {};

TEST_P(V4l2ApplyTest, WritesWhatChangedAsTheDeviceTakesIt)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    const std::vector<SourceControl> described = controls->describe();
    std::vector<int> values;
    for (const SourceControl& c : described)
        values.push_back(c.value);
    for (const auto& [name, value] : GetParam().changes) {
        auto it = std::find_if(described.begin(), described.end(), [&](const SourceControl& c) { return c.name == name; });
        ASSERT_NE(it, described.end()) << name;
        values[std::size_t(it - described.begin())] = value;
    }
    controls->apply(values);
    EXPECT_EQ(webcam.writes, GetParam().writes);
}

INSTANTIATE_TEST_SUITE_P(Capture, V4l2ApplyTest,
    ::testing::Values(
        ApplyCase { "NothingChanged", {}, {} },
        ApplyCase { "Range", { { "gain", 100 } }, { { V4L2_CID_GAIN, 100 } } },
        ApplyCase { "RoundedToStep", { { "brightness", 7 } }, { { V4L2_CID_BRIGHTNESS, 8 } } },
        ApplyCase { "RoundsToTheCurrentValue", { { "brightness", 1 } }, {} },
        ApplyCase { "ClampedBelow", { { "brightness", -1000 } }, { { V4L2_CID_BRIGHTNESS, -64 } } },
        ApplyCase { "ClampedAbove", { { "gain", 999 } }, { { V4L2_CID_GAIN, 255 } } },
        ApplyCase { "Boolean", { { "white_balance_automatic", 0 } }, { { V4L2_CID_AUTO_WHITE_BALANCE, 0 } } },
        ApplyCase { "Menu", { { "power_line_frequency", 1 } }, { { V4L2_CID_POWER_LINE_FREQUENCY, 1 } } },
        ApplyCase { "MenuIndexClamped", { { "power_line_frequency", -3 } }, { { V4L2_CID_POWER_LINE_FREQUENCY, 0 } } },
        ApplyCase { "SparseMenuWritesItsId", { { "auto_exposure", 0 } },
            { { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL } } },
        ApplyCase { "IntegerMenuWritesItsIndex", { { "auto_exposure_bias", 2 } }, { { V4L2_CID_AUTO_EXPOSURE_BIAS, 2 } } },
        // Focus's auto mode has the higher id; it still goes first, or the
        // camera refuses the manual focus.
        ApplyCase { "AutoModeBeforeItsManualValue",
            { { "focus_absolute", 252 }, { "focus_automatic_continuous", 0 }, { "exposure_time_absolute", 500 },
                { "auto_exposure", 0 } },
            { { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_MANUAL }, { V4L2_CID_FOCUS_AUTO, 0 },
                { V4L2_CID_EXPOSURE_ABSOLUTE, 500 }, { V4L2_CID_FOCUS_ABSOLUTE, 250 } } }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(V4l2ControlsTest, AnOpenFailureGivesNoControlsAndSaysWhy)
{
    for (int error : { EACCES, ENOENT, EBUSY }) {
        CaptureLog log;
        webcam.openError = error;
        EXPECT_FALSE(open()) << std::strerror(error);
        EXPECT_TRUE(log.has(std::strerror(error))) << std::strerror(error);
    }
    EXPECT_EQ(webcam.opened, 0);
    EXPECT_EQ(webcam.closed, 0);
}

TEST_F(V4l2ControlsTest, ClosesTheNodeItOpened)
{
    open().reset();
    EXPECT_EQ(webcam.opened, 1);
    EXPECT_EQ(webcam.closed, 1);
}

TEST_F(V4l2ControlsTest, ARefusedWriteIsLoggedAndTheOthersStillGo)
{
    webcam.failingWrites = { V4L2_CID_BRIGHTNESS };
    auto controls = open();
    ASSERT_TRUE(controls);
    std::vector<int> values;
    for (const SourceControl& c : controls->describe())
        values.push_back(c.value);
    values[0] = 20; // brightness
    values[2] = 100; // gain
    values[3] = 0; // power line frequency
    CaptureLog log;
    controls->apply(values);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_POWER_LINE_FREQUENCY, 0 },
                                 { V4L2_CID_GAIN, 100 } }));
    EXPECT_TRUE(log.has("cannot set Brightness to 20 : " + std::string(std::strerror(EIO)))) << testing::PrintToString(log.lines);
}

// UVC cameras commonly list a control whose every read fails.
TEST_F(V4l2ControlsTest, AControlThatCannotBeReadIsLeftOut)
{
    webcam.failingReads = { V4L2_CID_GAIN };
    auto controls = open();
    ASSERT_TRUE(controls);
    const std::vector<std::string> rows = Rows(controls->describe());
    std::vector<std::string> expected = kWebcamRows;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(rows, expected);

    // The values still line up with the controls listed.
    std::vector<int> values;
    for (const SourceControl& c : controls->describe())
        values.push_back(c.value);
    values[2] = 1; // power line frequency, now third
    controls->apply(values);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_POWER_LINE_FREQUENCY, 1 } }));
}

// The real system calls, on nodes that are not cameras: there is no V4L2
// device to test against here.
TEST(V4l2SystemDevice, OpensOnlyWhatExistsAndFindsNoControlsOnANonCamera)
{
    EXPECT_FALSE(V4l2Controls::Open("/dev/orvika-no-such-camera"));
    auto controls = V4l2Controls::Open("/dev/null");
    ASSERT_TRUE(controls);
    EXPECT_TRUE(controls->describe().empty());
    controls->apply({ 1, 2, 3 });
}

} // namespace
