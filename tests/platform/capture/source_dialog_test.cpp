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

// Controls kept by another thread, scripted by the test: what it has read
// so far, and the changes posted to it, which it makes only when the test
// says.
class Posted : public PostedSettings {
public:
    Snapshot Latest() override { return now; }
    unsigned Set(const std::string& name, int value) override
    {
        posted.push_back(name + "=" + std::to_string(value));
        return ++number;
    }
    unsigned Apply(const Values& values) override
    {
        std::string text = "apply";
        for (const auto& [name, value] : values)
            text += " " + name + "=" + std::to_string(value);
        posted.push_back(text);
        return ++number;
    }
    // A new snapshot: `change` applied to the controls.
    void publish(std::function<void(Snapshot&)> change)
    {
        change(now);
        ++now.serial;
    }
    SourceControl* find(const std::string& name)
    {
        for (SourceControl& c : now.controls)
            if (c.name == name)
                return &c;
        return nullptr;
    }

    Snapshot now;
    std::vector<std::string> posted;
    unsigned number = 0;
};

SourceControl Slider(const char* name, int value, int byDefault)
{
    SourceControl c;
    c.name = name;
    c.label = name;
    c.max = 100;
    c.value = value;
    c.defaultValue = byDefault;
    return c;
}

int SliderValue(QDialog& dialog, const char* name)
{
    auto* slider = dialog.findChild<QSlider*>(name);
    return slider ? slider->value() : -1;
}

// The dialog opens before the camera has said anything, shows the controls
// as they are listed (greyed until read) and read; one the camera does not
// answer for stays greyed with its last value; none of it waits.
TEST_F(SourceDialogTest, OpensAtOnceAndFillsInAsTheCameraAnswers)
{
    TestDeadline deadline(10s);
    Posted posted;
    posted.now.serial = 1;
    WhenDialogOpens("captureSourceDialog", [&](QDialog& dialog) {
        EXPECT_FALSE(dialog.findChild<QSlider*>("gain"));
        bool reading = false;
        for (QLabel* label : dialog.findChildren<QLabel*>())
            reading = reading || label->text().startsWith("Reading the camera's controls");
        EXPECT_TRUE(reading) << "nothing says the controls are still being read";

        posted.publish([](auto& now) {
            now.listed = true;
            now.controls = { Slider("brightness", 10, 0), Slider("contrast", 20, 50), Slider("gain", 30, 40) };
            for (SourceControl& c : now.controls)
                c.awaited = true;
        });
        Wait(300ms);
        ASSERT_TRUE(dialog.findChild<QSlider*>("gain"));
        EXPECT_FALSE(Live(dialog, "gain")) << "a control not read yet";
        EXPECT_EQ(SliderValue(dialog, "gain"), 30) << "its last known value";
        EXPECT_FALSE(dialog.findChild<QPushButton*>("defaults")->isEnabled());

        posted.publish([](auto& now) {
            for (SourceControl& c : now.controls)
                c.awaited = false;
            now.controls[0].answering = false;
            now.controls[1].value = 25;
        });
        Wait(300ms);
        EXPECT_FALSE(Live(dialog, "brightness")) << "the camera does not answer for it";
        EXPECT_EQ(SliderValue(dialog, "brightness"), 10);
        EXPECT_FALSE(dialog.findChild<QWidget*>("brightness")->parentWidget()->toolTip().isEmpty());
        EXPECT_TRUE(Live(dialog, "contrast"));
        EXPECT_EQ(SliderValue(dialog, "contrast"), 25);
        EXPECT_TRUE(dialog.findChild<QPushButton*>("defaults")->isEnabled());
        // The first control the keys reach after the camera's list is the
        // first live one, though the rows came after the buttons.
        dialog.findChild<QComboBox*>("camera")->setFocus();
        QWidget* next = dialog.findChild<QComboBox*>("camera")->nextInFocusChain();
        while (next && !(next->isEnabled() && (next->focusPolicy() & Qt::TabFocus)))
            next = next->nextInFocusChain();
        EXPECT_EQ(next, dialog.findChild<QSlider*>("contrast"));
        Press(dialog, QDialogButtonBox::Ok);
    });
    EXPECT_EQ(capture::AskSourceSettings({ "Fake Webcam" }, 0, posted), 0);
    EXPECT_TRUE(posted.posted.empty());
}

// A change is posted, not made: until the camera's thread has made it, a
// snapshot from before it does not move the slider back. Defaults posts the
// controls that answer only; Cancel posts the values the controls were first
// read with, and the dialog closes without waiting for any of it.
TEST_F(SourceDialogTest, PostsChangesAndKeepsTheirValuesUntilMade)
{
    TestDeadline deadline(10s);
    Posted posted;
    posted.now = { 1, 0, true, true, { Slider("brightness", 10, 0), Slider("contrast", 20, 50), Slider("gain", 30, 40) } };
    posted.now.controls[0].answering = false;
    WhenDialogOpens("captureSourceDialog", [&](QDialog& dialog) {
        dialog.findChild<QSlider*>("gain")->setValue(60);
        dialog.findChild<QSlider*>("gain")->setValue(70);
        EXPECT_EQ(posted.posted, (std::vector<std::string> { "gain=60", "gain=70" }));
        posted.publish([](auto& now) { now.controls[1].value = 21; }); // made nothing yet
        Wait(300ms);
        EXPECT_EQ(SliderValue(dialog, "gain"), 70) << "a snapshot from before the change moved the slider back";
        EXPECT_EQ(SliderValue(dialog, "contrast"), 21);
        posted.publish([](auto& now) {
            now.done = 2;
            now.controls[2].value = 68; // as the camera rounded it
        });
        Wait(300ms);
        EXPECT_EQ(SliderValue(dialog, "gain"), 68);

        dialog.findChild<QPushButton*>("defaults")->click();
        EXPECT_EQ(posted.posted.back(), "apply contrast=50 gain=40");
        Press(dialog, QDialogButtonBox::Cancel);
    });
    EXPECT_FALSE(capture::AskSourceSettings({ "Fake Webcam" }, 0, posted));
    EXPECT_EQ(posted.posted.back(), "apply contrast=20 gain=30") << "Cancel puts back the values first read";
}

} // namespace
