// The video source dialog over a V4L2 camera's controls (the fake webcam):
// values shown with their units, inactive controls greyed and brought alive
// by switching their automatic mode off, changes reaching the camera while
// the dialog is open, the defaults button, and Cancel putting back what the
// dialog opened with. The webcam keeps values written to its inactive
// controls, as the kernel's control framework does.
#include "platform/capture/dialogs/source_dialog.h"
#include "tests/platform/capture/fake_webcam.h"
#include "tests/support/deadline.h"
#include "tests/support/modal_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

class SourceDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        gWebcam = &webcam;
        webcam.refusesInactive = false;
        controls = V4l2Controls::Open("/dev/video0", kFakeDevice);
        ASSERT_TRUE(controls);
    }
    void TearDown() override
    {
        controls.reset();
        gWebcam = nullptr;
    }

    // Runs the dialog with `act` doing what the user does in it.
    std::optional<int> Run(std::function<void(QDialog&)> act)
    {
        WhenDialogOpens("captureSourceDialog", std::move(act));
        return capture::AskSourceSettings({ "Fake Webcam", "Other Camera" }, 0, *controls);
    }

    std::int32_t Device(std::uint32_t id) { return webcam.find(id)->value; }

    FakeWebcam webcam;
    std::unique_ptr<V4l2Controls> controls;
};

void Press(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>("buttons")->button(which)->click();
}

QString Shown(QDialog& dialog, const char* name)
{
    auto* label = dialog.findChild<QLabel*>(QString(name) + "_value");
    return label ? label->text() : "(no value shown)";
}

bool Live(QDialog& dialog, const char* name)
{
    QWidget* widget = dialog.findChild<QWidget*>(name);
    return widget && widget->isEnabled();
}

// The row's own label, greyed with its control.
bool LabelLive(QDialog& dialog, const QString& text)
{
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text() == text)
            return label->isEnabled();
    ADD_FAILURE() << "no label " << text.toStdString();
    return false;
}

TEST_F(SourceDialogTest, ShowsValuesAndBringsAManualValueAliveWithItsModeOff)
{
    TestDeadline deadline(10s);
    std::int32_t temperatureWhileOpen = 0;
    auto chosen = Run([&](QDialog& dialog) {
        EXPECT_EQ(Shown(dialog, "gain"), "64");
        EXPECT_EQ(Shown(dialog, "brightness"), "0");
        EXPECT_EQ(Shown(dialog, "white_balance_temperature"), "4600 K");
        EXPECT_EQ(Shown(dialog, "exposure_time_absolute"), "25.0 ms");
        EXPECT_TRUE(Live(dialog, "gain"));
        EXPECT_FALSE(Live(dialog, "white_balance_temperature"));
        EXPECT_FALSE(LabelLive(dialog, "White Balance Temperature:"));
        EXPECT_FALSE(Live(dialog, "exposure_time_absolute"));

        dialog.findChild<QComboBox*>("white_balance_automatic")->setCurrentIndex(0); // Off
        EXPECT_TRUE(Live(dialog, "white_balance_temperature"));
        EXPECT_TRUE(LabelLive(dialog, "White Balance Temperature:"));
        EXPECT_FALSE(Live(dialog, "exposure_time_absolute")); // its own mode is still on
        auto* temperature = dialog.findChild<QSlider*>("white_balance_temperature");
        temperature->setValue(3000);
        EXPECT_EQ(Shown(dialog, "white_balance_temperature"), "3000 K");
        temperatureWhileOpen = Device(V4L2_CID_WHITE_BALANCE_TEMPERATURE);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(temperatureWhileOpen, 3000) << "the change reaches the camera at once";
    EXPECT_EQ(Device(V4L2_CID_AUTO_WHITE_BALANCE), 0);
    EXPECT_EQ(Device(V4L2_CID_WHITE_BALANCE_TEMPERATURE), 3000);
}

TEST_F(SourceDialogTest, DefaultsPutsEveryControlBackToTheCamerasDefault)
{
    TestDeadline deadline(10s);
    webcam.find(V4L2_CID_AUTO_WHITE_BALANCE)->value = 0;
    webcam.find(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->flags &= ~V4L2_CTRL_FLAG_INACTIVE;
    webcam.find(V4L2_CID_WHITE_BALANCE_TEMPERATURE)->value = 3000;
    Run([&](QDialog& dialog) {
        EXPECT_TRUE(Live(dialog, "white_balance_temperature"));
        dialog.findChild<QPushButton*>("defaults")->click();
        EXPECT_EQ(Shown(dialog, "gain"), "32");
        EXPECT_EQ(dialog.findChild<QComboBox*>("power_line_frequency")->currentText(), "50 Hz");
        EXPECT_EQ(Shown(dialog, "white_balance_temperature"), "4600 K");
        EXPECT_FALSE(Live(dialog, "white_balance_temperature")) << "automatic again";
        Press(dialog, QDialogButtonBox::Ok);
    });
    for (const auto& [id, value] : WebcamDefaults())
        EXPECT_EQ(Device(id), value) << std::hex << id;
}

TEST_F(SourceDialogTest, CancelPutsBackTheValuesItOpenedWith)
{
    TestDeadline deadline(10s);
    std::map<std::uint32_t, std::int32_t> opened;
    for (const FakeControl& c : webcam.controls)
        opened[c.id] = c.value;
    auto chosen = Run([&](QDialog& dialog) {
        dialog.findChild<QComboBox*>("white_balance_automatic")->setCurrentIndex(0);
        dialog.findChild<QSlider*>("white_balance_temperature")->setValue(3000);
        dialog.findChild<QComboBox*>("auto_exposure")->setCurrentIndex(0); // manual
        dialog.findChild<QSlider*>("exposure_time_absolute")->setValue(500);
        dialog.findChild<QSlider*>("gain")->setValue(200);
        dialog.findChild<QComboBox*>("power_line_frequency")->setCurrentIndex(0);
        dialog.findChild<QPushButton*>("defaults")->click();
        dialog.findChild<QSlider*>("brightness")->setValue(40);
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(chosen);
    for (const FakeControl& c : webcam.controls)
        EXPECT_EQ(c.value, opened[c.id]) << c.name;
    EXPECT_FALSE(webcam.writes.empty());
}

// With another camera chosen the controls, and their defaults, are not this
// camera's to change.
TEST_F(SourceDialogTest, AnotherCameraChosenGreysTheControls)
{
    TestDeadline deadline(10s);
    auto chosen = Run([&](QDialog& dialog) {
        dialog.findChild<QComboBox*>("camera")->setCurrentIndex(1);
        EXPECT_FALSE(Live(dialog, "gain"));
        EXPECT_FALSE(Live(dialog, "white_balance_automatic"));
        EXPECT_FALSE(dialog.findChild<QPushButton*>("defaults")->isEnabled());
        dialog.findChild<QComboBox*>("camera")->setCurrentIndex(0);
        EXPECT_TRUE(Live(dialog, "gain"));
        EXPECT_FALSE(Live(dialog, "white_balance_temperature"));
        dialog.findChild<QComboBox*>("camera")->setCurrentIndex(1);
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(chosen, 1);
    EXPECT_TRUE(webcam.writes.empty());
}

// The webcam's controls, lost and back as the test says.
class Following : public SourceSettings {
public:
    explicit Following(SourceSettings& settings)
        : settings_(settings)
    {
    }
    std::vector<SourceControl> Describe() override { return settings_.Describe(); }
    std::vector<SourceControl> Reread() override { return settings_.Reread(); }
    void Set(std::size_t index, int value) override { settings_.Set(index, value); }
    void Apply(const std::vector<int>& values) override { settings_.Apply(values); }
    bool Usable() override { return usable; }
    bool usable = true;

private:
    SourceSettings& settings_;
};

void Wait(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// A camera lost while the dialog is open: its controls greyed; back: read
// anew (it comes back with its defaults) and usable again.
TEST_F(SourceDialogTest, ALostCameraGreysItsControlsUntilItIsBack)
{
    TestDeadline deadline(10s);
    Following following(*controls);
    WhenDialogOpens("captureSourceDialog", [&](QDialog& dialog) {
        EXPECT_TRUE(Live(dialog, "gain"));
        following.usable = false;
        Wait(600ms);
        EXPECT_FALSE(Live(dialog, "gain"));
        EXPECT_FALSE(Live(dialog, "brightness"));
        EXPECT_FALSE(dialog.findChild<QPushButton*>("defaults")->isEnabled());
        webcam.find(V4L2_CID_GAIN)->value = 32;
        following.usable = true;
        Wait(600ms);
        EXPECT_TRUE(Live(dialog, "gain"));
        EXPECT_EQ(dialog.findChild<QSlider*>("gain")->value(), 32);
        EXPECT_FALSE(Live(dialog, "white_balance_temperature")); // still inactive
        EXPECT_TRUE(dialog.findChild<QPushButton*>("defaults")->isEnabled());
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(capture::AskSourceSettings({ "Fake Webcam" }, 0, following), 0);
    EXPECT_TRUE(webcam.writes.empty());
}

} // namespace
