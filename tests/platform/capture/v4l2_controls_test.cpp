// A V4L2 camera's own controls, against a fake device that answers the
// control ioctls with a UVC webcam's controls: walked in id order across
// their classes, sparse menus, auto modes that make their manual values
// inactive. The fake is strict where a driver may not be: it refuses a write
// to an inactive control and any value off the range, step or menu.
#include "platform/capture/dialogs/source_dialog.h"
#include "tests/platform/capture/fake_webcam.h"

#include <QLoggingCategory>
#include <QString>

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>

namespace {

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
    EXPECT_EQ(Rows(controls->Describe()), kWebcamRows);
}

TEST_F(V4l2ControlsTest, DescribesTheSameThroughTheOlderQueryIoctl)
{
    webcam.extendedQuery = false;
    auto controls = open();
    ASSERT_TRUE(controls);
    EXPECT_EQ(Rows(controls->Describe()), kWebcamRows);
}

TEST_F(V4l2ControlsTest, DescribeReadsTheCurrentValuesEachTime)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    controls->Describe();
    webcam.find(V4L2_CID_GAIN)->value = 200;
    webcam.find(V4L2_CID_EXPOSURE_AUTO)->value = V4L2_EXPOSURE_MANUAL;
    const std::vector<std::string> rows = Rows(controls->Describe());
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
    const std::vector<SourceControl> described = controls->Describe();
    std::vector<int> values;
    for (const SourceControl& c : described)
        values.push_back(c.value);
    for (const auto& [name, value] : GetParam().changes) {
        auto it = std::find_if(described.begin(), described.end(), [&](const SourceControl& c) { return c.name == name; });
        ASSERT_NE(it, described.end()) << name;
        values[std::size_t(it - described.begin())] = value;
    }
    controls->Apply(values);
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

// A descriptor held on an unplugged camera keeps its number taken: the
// first ioctl that finds it gone lets go of it, and nothing more is asked of
// it until it is opened again, when the same controls are read and set.
TEST_F(V4l2ControlsTest, AnUnpluggedCameraIsLetGoOfAndTakenUpAgain)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    const std::vector<std::string> before = Rows(controls->Describe());
    webcam.unplugged = true;
    {
        CaptureLog log;
        EXPECT_EQ(Rows(controls->Reread()), before); // the last values kept
        EXPECT_EQ(webcam.closed, 1);
        EXPECT_FALSE(controls->IsOpen());
        EXPECT_TRUE(log.has("is gone")) << testing::PrintToString(log.lines);
    }
    controls->Set(2, 100); // gain, on no camera
    EXPECT_TRUE(webcam.writes.empty());

    webcam.unplugged = false; // back, with its defaults
    webcam.find(V4L2_CID_GAIN)->value = 32;
    ASSERT_TRUE(controls->Reopen("/dev/video0"));
    EXPECT_EQ(webcam.opened, 2);
    EXPECT_EQ(Rows(controls->Reread())[2], "gain | Gain | 0..255 | 32");
    controls->Set(2, 100);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_GAIN, 100 } }));

    controls->Release(); // lost as the program saw it
    EXPECT_EQ(webcam.closed, 2);
    webcam.openError = ENOENT; // not back yet
    EXPECT_FALSE(controls->Reopen("/dev/video0"));
    controls.reset();
    EXPECT_EQ(webcam.closed, 2); // nothing closed twice
}

TEST_F(V4l2ControlsTest, ARefusedWriteIsLoggedAndTheOthersStillGo)
{
    webcam.failingWrites = { V4L2_CID_BRIGHTNESS };
    auto controls = open();
    ASSERT_TRUE(controls);
    std::vector<int> values;
    for (const SourceControl& c : controls->Describe())
        values.push_back(c.value);
    values[0] = 20; // brightness
    values[2] = 100; // gain
    values[3] = 0; // power line frequency
    CaptureLog log;
    controls->Apply(values);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_GAIN, 100 },
                                 { V4L2_CID_POWER_LINE_FREQUENCY, 0 } }));
    EXPECT_TRUE(log.has("cannot set Brightness to 20 : " + std::string(std::strerror(EIO)))) << testing::PrintToString(log.lines);
}

// UVC cameras commonly list a control whose every read fails.
TEST_F(V4l2ControlsTest, AControlThatCannotBeReadIsLeftOut)
{
    webcam.failingReads = { V4L2_CID_GAIN };
    auto controls = open();
    ASSERT_TRUE(controls);
    const std::vector<std::string> rows = Rows(controls->Describe());
    std::vector<std::string> expected = kWebcamRows;
    expected.erase(expected.begin() + 2);
    EXPECT_EQ(rows, expected);

    // The values still line up with the controls listed.
    std::vector<int> values;
    for (const SourceControl& c : controls->Describe())
        values.push_back(c.value);
    values[2] = 1; // power line frequency, now third
    controls->Apply(values);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_POWER_LINE_FREQUENCY, 1 } }));
}

// A camera that does not answer for some controls (each read or write times
// out, 5 s each on uvcvideo): automatic white balance, which also fails the
// query of the temperature it governs, and gain. They stay listed, greyed,
// with their defaults; the temperature, whose query fails, is passed by and
// the walk goes on; none of them is asked again, whatever is set, applied
// or read again, while the others go on as ever.
TEST_F(V4l2ControlsTest, AControlThatDoesNotAnswerIsShownSilentAndAskedNoMore)
{
    webcam.silent = { V4L2_CID_AUTO_WHITE_BALANCE, V4L2_CID_GAIN };
    auto controls = open();
    ASSERT_TRUE(controls);
    std::vector<SourceControl> described = controls->Describe();
    std::vector<std::string> expected = kWebcamRows;
    expected.erase(expected.begin() + 4); // the temperature
    expected[2] = "gain | Gain | 0..255 | 32"; // its default: never read
    EXPECT_EQ(Rows(described), expected);
    std::vector<std::string> silent;
    for (const SourceControl& c : described)
        if (!c.answering)
            silent.push_back(c.name);
    EXPECT_EQ(silent, (std::vector<std::string> { "white_balance_automatic", "gain" }));
    const int asked = webcam.silentCalls;
    EXPECT_EQ(asked, 4) << "one read each, the temperature's query and the look for it";

    std::vector<int> values;
    for (const SourceControl& c : described)
        values.push_back(c.value);
    values[0] = 8;  // brightness
    values[1] = 0;  // white balance, automatic
    values[2] = 99; // gain
    controls->Apply(values);
    controls->Set(2, 100);
    controls->SetNamed("gain", 101);
    controls->ApplyNamed({ { "gain", 102 }, { "brightness", 12 } });
    std::vector<SourceControl> again = controls->Reread();
    EXPECT_EQ(webcam.silentCalls, asked) << "a control that did not answer was asked again";
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_BRIGHTNESS, 8 }, { V4L2_CID_BRIGHTNESS, 12 } }));
    EXPECT_EQ(again[0].value, 12);
    EXPECT_FALSE(again[2].answering);
    controls->SetNamed("brightness", 16);
    EXPECT_EQ(controls->Shown()[0].value, 16) << "what is shown after a change is the value written";

    // Listed anew (a dialog opened again), each is given another chance,
    // those that answered read first.
    controls->List();
    ASSERT_TRUE(controls->ReadAwaited());
    EXPECT_FALSE(controls->Shown()[0].awaited) << "brightness, which answered, first";
    EXPECT_TRUE(controls->Shown()[1].awaited) << "white balance, which did not, last";
    while (controls->ReadAwaited()) {
    }
    EXPECT_FALSE(controls->Shown()[1].answering);
}

// Beyond the values, what the dialog shows: each control's default (a
// menu's as an index), whether the device counts it now, whether a change
// to it may move others, and the unit its name gives.
std::string State(const SourceControl& c)
{
    std::string text = c.name + " | default " + (c.defaultValue ? std::to_string(*c.defaultValue) : "none")
        + (c.active ? " | active" : " | inactive") + (c.movesOthers ? " | moves others" : "");
    if (!c.unit.empty())
        text += " | " + capture::ValueText(c, c.value);
    return text;
}

std::vector<std::string> States(const std::vector<SourceControl>& controls)
{
    std::vector<std::string> states;
    for (const SourceControl& c : controls)
        states.push_back(State(c));
    return states;
}

TEST_F(V4l2ControlsTest, DescribesDefaultsStatesAndUnits)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    EXPECT_EQ(States(controls->Describe()), (std::vector<std::string> {
        "brightness | default 0 | active",
        "white_balance_automatic | default 1 | active | moves others",
        "gain | default 32 | active",
        "power_line_frequency | default 1 | active",
        "white_balance_temperature | default 4600 | inactive | 4600 K",
        "auto_exposure | default 1 | active | moves others",
        "exposure_time_absolute | default 156 | inactive | 25.0 ms",
        "focus_absolute | default 0 | inactive",
        "focus_automatic_continuous | default 1 | active | moves others",
        "auto_exposure_bias | default 1 | active",
    }));
}

struct UnitCase {
    const char* label;
    const char* shown; // the gain's value, 64, as the dialog shows it
};

class V4l2UnitTest : public V4l2ControlsTest, public ::testing::WithParamInterface<UnitCase> {};

TEST_P(V4l2UnitTest, TakesTheUnitFromTheName)
{
    webcam.find(V4L2_CID_GAIN)->name = GetParam().label;
    auto controls = open();
    ASSERT_TRUE(controls);
    EXPECT_EQ(capture::ValueText(controls->Describe()[2], 64), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(Capture, V4l2UnitTest,
    ::testing::Values(UnitCase { "Gain", "64" }, UnitCase { "Gain (dB)", "64 dB" }, UnitCase { "Shutter [ms]", "64 ms" },
        UnitCase { "White Balance Temperature", "64 K" }, UnitCase { "Exposure Time, Absolute", "6.4 ms" },
        UnitCase { "Pan, Absolute", "64 arcsec" }, UnitCase { "Sharpness (Absolute)", "64" },
        UnitCase { "Gain (dB", "64" }));

TEST_F(V4l2ControlsTest, SwitchingAnAutoModeOffBringsItsManualValueAlive)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    const std::vector<SourceControl> opened = controls->Describe();
    ASSERT_EQ(opened[1].name, "white_balance_automatic");
    ASSERT_EQ(opened[4].name, "white_balance_temperature");
    ASSERT_FALSE(opened[4].active);

    controls->Set(1, 0); // Off
    std::vector<SourceControl> now = controls->Reread();
    EXPECT_TRUE(now[4].active);
    controls->Set(4, 3003); // rounded to the step of 10
    EXPECT_EQ(webcam.find(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->value, 3000);

    controls->Set(1, 1); // On again: greyed, the manual value kept
    now = controls->Reread();
    EXPECT_FALSE(now[4].active);
    EXPECT_EQ(now[4].value, 3000);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_AUTO_WHITE_BALANCE, 0 },
                                 { V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3000 }, { V4L2_CID_AUTO_WHITE_BALANCE, 1 } }));
}

// Putting back what the dialog opened with: the manual values go in while
// their automatic modes are still off, then the modes go back on; and the
// other way round, a mode goes off before the value it brings alive.
TEST_F(V4l2ControlsTest, ApplyPutsManualValuesBackWhetherTheirModesGoOnOrOff)
{
    auto controls = open();
    ASSERT_TRUE(controls);
    std::vector<int> opened;
    for (const SourceControl& c : controls->Describe())
        opened.push_back(c.value);
    controls->Set(1, 0);    // white balance automatic off
    controls->Set(4, 3000); // its temperature
    controls->Set(5, 0);    // auto exposure: manual
    controls->Set(6, 500);  // the exposure time
    controls->Reread();
    webcam.writes.clear();

    controls->Apply(opened);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> {
                                 { V4L2_CID_WHITE_BALANCE_TEMPERATURE, 4600 }, { V4L2_CID_EXPOSURE_ABSOLUTE, 250 },
                                 { V4L2_CID_AUTO_WHITE_BALANCE, 1 }, { V4L2_CID_EXPOSURE_AUTO, V4L2_EXPOSURE_APERTURE_PRIORITY } }));

    std::vector<int> manual = opened;
    manual[1] = 0;
    manual[4] = 3000;
    webcam.writes.clear();
    controls->Apply(manual);
    EXPECT_EQ(webcam.writes, (std::vector<std::pair<std::uint32_t, int>> { { V4L2_CID_AUTO_WHITE_BALANCE, 0 },
                                 { V4L2_CID_WHITE_BALANCE_TEMPERATURE, 3000 } }));
}

// The real system calls, on nodes that are not cameras: there is no V4L2
// device to test against here.
TEST(V4l2SystemDevice, OpensOnlyWhatExistsAndFindsNoControlsOnANonCamera)
{
    EXPECT_FALSE(V4l2Controls::Open("/dev/orvika-no-such-camera"));
    auto controls = V4l2Controls::Open("/dev/null");
    ASSERT_TRUE(controls);
    EXPECT_TRUE(controls->Describe().empty());
    controls->Apply({ 1, 2, 3 });
}

} // namespace
