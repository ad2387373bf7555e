// The built-in test camera through real GStreamer: the frames it delivers,
// its format and source dialogs driven offscreen, and the choice of drivers
// from the ORVIKA_CAMERA setting.
#include "platform/capture/capture_driver.h"
#include "platform/capture/service/capture_state.h"
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/win/one_line.h"
#include "tests/platform/capture/capture_fixture.h"
#include "tests/support/modal_dialog.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <array>
#include <cstdlib>

using namespace std::chrono_literals;

namespace {

// This is 230400 bytes. A row of 320 pixels takes 960 bytes, already a multiple of four, so no row
// padding enters the product.
constexpr std::size_t kFrameBytes = 320 * 240 * 3;

using Pixel = std::array<int, 3>; // blue, green, red

// Reads one pixel of a 24-bit bottom-up frame, with the row counted from the top of the picture.
// Width and height must be those the frame was delivered with, and the point must lie inside it,
// since nothing here checks the offset against the buffer.
Pixel PixelOf(const std::vector<BYTE>& frame, int width, int rowFromTop, int x, int height)
{
    // Rows of a Windows bitmap are padded to a multiple of four bytes. Width 320 gives 963 rounded
    // down to 960; a width of 322 would need 966 bytes and give 968.
    std::size_t stride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
    // The top row lies last in memory. For height 240, row 10 and x 20 this is 229 * 960 + 60 =
    // 219900, while row 235 starts only 4 * 960 = 3840 bytes in.
    std::size_t at = std::size_t(height - 1 - rowFromTop) * stride + std::size_t(x) * 3;
    return { frame[at], frame[at + 1], frame[at + 2] };
}

class TestCameraTest : public CaptureTest {
protected:
    // The drivers are replaced before a test makes its window, so driver 0, which
    // ConnectedCamera() connects to, is the built-in test camera.
    void SetUp() override
    {
        CaptureTest::SetUp();
        capture::CurrentState().drivers = capture::FindCaptureDrivers("test");
    }

    // Gives a window connected to driver 0, with the fixture's callbacks installed and a rate of
    // about 30 frames a second. A failed connection is recorded as a test failure but does not end
    // the test here.
    HWND ConnectedCamera()
    {
        HWND capture = MakeCaptureWindow(false);
        EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), TRUE);
        InstallCallbacks(capture);
        // The settings are read, changed in one field and written back, so the others keep the
        // values the window already had. 33334 microseconds a frame is just under 30 frames a
        // second.
        CAPTUREPARMS settings = capture::CaptureSettingsOf(capture);
        settings.dwRequestMicroSecPerFrame = 33334;
        SetSettings(capture, settings);
        return capture;
    }

    // Runs a sequence that stops itself after `frames` frames.
    void CaptureFrames(HWND capture, std::size_t frames)
    {
        // The total is what Callbacks() holds, and nothing here empties it, so frames left from an
        // earlier sequence would count too. Testing for equality sends the stop at one count only,
        // not again for a frame that still arrives after it.
        Callbacks().onFrame = [capture, frames](const VIDEOHDR&) {
            if (Callbacks().frames.size() == frames)
                SendMessageA(capture, WM_CAP_STOP, 0, 0);
        };
        EXPECT_EQ(RunSequence(capture), TRUE);
        // Removed so that this frame count cannot stop a later sequence in the same test.
        Callbacks().onFrame = nullptr;
    }
};

// Clicks a standard button as the user would; the click is handled before this returns. The dialog
// must have a button box named "buttons" that holds the button asked for.
void Press(QDialog& dialog, QDialogButtonBox::StandardButton which)
{
    dialog.findChild<QDialogButtonBox*>("buttons")->button(which)->click();
}

TEST_F(TestCameraTest, DeliversBottomUpBarsAtItsRate)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    // Armed before the sequence starts, because RunSequence() returns only when the sequence is
    // over.
    AfterMs(2000, [capture] { SendMessageA(capture, WM_CAP_STOP, 0, 0); });

    EXPECT_EQ(RunSequence(capture), TRUE);

    const auto& frames = Callbacks().frames;
    // 30 frames a second for two seconds: never more, and with room for a
    // slow start and frames a loaded machine drops. The camera's own times
    // tell its rate: most frames follow the one before by 1/30 s.
    EXPECT_GE(frames.size(), 20u);
    // Two seconds at 30 frames a second make 60 frames; the other five are slack for the stop
    // timer firing late.
    EXPECT_LE(frames.size(), 65u);
    // The checks above let the test go on, but the median and frames.back() need frames to work
    // with. Three frames give at least two steps.
    ASSERT_GE(frames.size(), 3u);
    std::vector<DWORD> steps;
    for (std::size_t i = 1; i < frames.size(); ++i)
        steps.push_back(frames[i].timeCaptured - frames[i - 1].timeCaptured);
    // Only the middle element has to be in its sorted place. The median, unlike the mean, is not
    // moved by a few long gaps: a dropped frame gives one step of about 67 ms among many of 33 or
    // 34.
    std::nth_element(steps.begin(), steps.begin() + steps.size() / 2, steps.end());
    EXPECT_GE(steps[steps.size() / 2], 30u) << "the median time between frames, in ms";
    EXPECT_LE(steps[steps.size() / 2], 37u) << "the median time between frames, in ms";
    // These stop the test at a wrong size, since PixelOf() below indexes the buffer as a full 320
    // x 240 frame.
    for (const DeliveredFrame& f : frames) {
        ASSERT_EQ(f.bufferLength, kFrameBytes);
        ASSERT_EQ(f.bytesUsed, kFrameBytes);
    }
    // The last frame of a two second run must be stamped late in it, which leaves half a second
    // for a slow start or dropped frames at the end.
    EXPECT_GE(frames.back().timeCaptured, 1500u);
    const std::vector<BYTE>& last = frames.back().bytes;
    // Top rows (last in memory): light grey bar first, blue bar last.
    Pixel grey = PixelOf(last, 320, 10, 20, 240);
    // The pattern has seven bars of about 46 pixels each at this width. The last starts near x
    // 274, so 300 is well inside it, as 20 is inside the first.
    Pixel blue = PixelOf(last, 320, 10, 300, 240);
    for (int c : grey)
        EXPECT_GT(c, 150);
    EXPECT_GT(blue[0], 150);
    EXPECT_LT(blue[1], 60);
    EXPECT_LT(blue[2], 60);
    // Bottom rows (first in memory): the lower blocks, dark blue then white.
    Pixel lowerLeft = PixelOf(last, 320, 235, 20, 240);
    Pixel lowerWhite = PixelOf(last, 320, 235, 70, 240);
    // The limit is lower than for the blue bar because this block is a darker blue; the low red
    // tells it from the white one beside it.
    EXPECT_GT(lowerLeft[0], 90);
    EXPECT_LT(lowerLeft[2], 60);
    for (int c : lowerWhite)
        EXPECT_GT(c, 200);
}

TEST_F(TestCameraTest, FormatDialogListsTheSizesAndTheChoiceTakesEffect)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    QStringList listed;
    QString current;
    // Set up before the message is sent, because SendMessageA() returns only after the dialog has
    // closed. What the dialog shows is copied out here and checked afterwards, when the dialog is
    // gone.
    WhenDialogOpens("captureFormatDialog", [&](QDialog& dialog) {
        auto* sizes = dialog.findChild<QComboBox*>("frameSize");
        for (int i = 0; i < sizes->count(); ++i)
            listed << sizes->itemText(i);
        current = sizes->currentText();
        EXPECT_EQ(dialog.findChild<QComboBox*>("bitCount")->currentData().toInt(), 24);
        sizes->setCurrentIndex(sizes->findText("640 x 480"));
        Press(dialog, QDialogButtonBox::Ok);
    });

    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOFORMAT, 0, 0), TRUE);

    EXPECT_TRUE(listed.contains("160 x 120")) << listed.join(", ").toStdString();
    EXPECT_TRUE(listed.contains("320 x 240"));
    EXPECT_TRUE(listed.contains("640 x 480"));
    EXPECT_EQ(current, "320 x 240");
    CaptureFrames(capture, 3);
    ASSERT_EQ(Callbacks().frames.size(), 3u);
    // 640 * 480 * 3 bytes; rows of 1920 bytes need no padding.
    EXPECT_EQ(Callbacks().frames.back().bufferLength, 921600u);
    // Still the bars, now at the larger size.
    Pixel blue = PixelOf(Callbacks().frames.back().bytes, 640, 10, 620, 480);
    EXPECT_GT(blue[0], 150);
    EXPECT_LT(blue[2], 60);
}

// The smaller size is selected and then dropped with Cancel. Had it taken effect, the frames would
// have 57600 bytes instead of 230400.
TEST_F(TestCameraTest, FormatDialogCancelledKeepsTheFormat)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    WhenDialogOpens("captureFormatDialog", [&](QDialog& dialog) {
        auto* sizes = dialog.findChild<QComboBox*>("frameSize");
        sizes->setCurrentIndex(sizes->findText("160 x 120"));
        Press(dialog, QDialogButtonBox::Cancel);
    });

    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOFORMAT, 0, 0), FALSE);

    CaptureFrames(capture, 2);
    ASSERT_EQ(Callbacks().frames.size(), 2u);
    EXPECT_EQ(Callbacks().frames.back().bufferLength, kFrameBytes);
}

TEST_F(TestCameraTest, FormatChosenDuringASequenceReachesTheFollowingFrames)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    // Neither TRUE nor FALSE, so a dialog message that was never answered shows up in the check
    // below.
    LRESULT answer = -1;
    // The menu command of a running session: dispatched by the yield callback.
    AfterMs(300, [&] {
        WhenDialogOpens("captureFormatDialog", [](QDialog& dialog) {
            auto* sizes = dialog.findChild<QComboBox*>("frameSize");
            sizes->setCurrentIndex(sizes->findText("160 x 120"));
            Press(dialog, QDialogButtonBox::Ok);
        });
        // Returns when the dialog has closed, and only then is the stop armed. The sequence thus
        // runs about half a second longer, time for frames of the new size to arrive.
        answer = SendMessageA(capture, WM_CAP_DLG_VIDEOFORMAT, 0, 0);
        AfterMs(500, [capture] { SendMessageA(capture, WM_CAP_STOP, 0, 0); });
    });

    RunSequence(capture);

    EXPECT_EQ(answer, TRUE);
    ASSERT_GE(Callbacks().frames.size(), 2u);
    // The first frame came before the dialog opened and has the old size, the last one the new:
    // 57600 bytes. The sequence was not restarted in between.
    EXPECT_EQ(Callbacks().frames.front().bufferLength, kFrameBytes);
    EXPECT_EQ(Callbacks().frames.back().bufferLength, 160u * 120 * 3);
}

TEST_F(TestCameraTest, SourceDialogChangesThePattern)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    QString before;
    WhenDialogOpens("captureSourceDialog", [&](QDialog& dialog) {
        auto* pattern = dialog.findChild<QComboBox*>("pattern");
        ASSERT_NE(pattern, nullptr);
        before = pattern->currentText();
        pattern->setCurrentIndex(pattern->findText("white"));
        Press(dialog, QDialogButtonBox::Ok);
    });

    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOSOURCE, 0, 0), TRUE);

    EXPECT_EQ(before, "smpte");
    CaptureFrames(capture, 2);
    ASSERT_EQ(Callbacks().frames.size(), 2u);
    const std::vector<BYTE>& frame = Callbacks().frames.back().bytes;
    // Two points at the top and two at the bottom. With the bars still showing, the blue one at x
    // 300 would fail on its green and red.
    for (int x : { 20, 300 })
        for (int row : { 10, 235 })
            for (int c : PixelOf(frame, 320, row, x, 240))
                EXPECT_GT(c, 240) << "row " << row << " x " << x;
}

TEST_F(TestCameraTest, SourceDialogCancelledKeepsThePattern)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    WhenDialogOpens("captureSourceDialog", [&](QDialog& dialog) {
        auto* pattern = dialog.findChild<QComboBox*>("pattern");
        pattern->setCurrentIndex(pattern->findText("white"));
        Press(dialog, QDialogButtonBox::Cancel);
    });

    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOSOURCE, 0, 0), FALSE);

    CaptureFrames(capture, 2);
    ASSERT_EQ(Callbacks().frames.size(), 2u);
    Pixel blue = PixelOf(Callbacks().frames.back().bytes, 320, 10, 300, 240);
    // Red is the channel that tells the two patterns apart here: low in the blue bar, near 255 if
    // white had been kept.
    EXPECT_LT(blue[2], 60);
}

TEST_F(TestCameraTest, TimerTicksGoOnWhileADialogIsOpen)
{
    TestDeadline deadline(20s);
    HWND capture = ConnectedCamera();
    int ticks = 0;
    // A window that does nothing but count its timer messages, so the count rises only if window
    // messages are still dispatched while the dialog runs its own loop.
    HWND counter = win::CreateWindowWithProc("ticks", 0, 0, 0, 10, 10, owner, 0, [&ticks](HWND, UINT m, WPARAM, LPARAM) {
        if (m == WM_TIMER)
            ++ticks;
        return LRESULT(0);
    });
    SetTimer(counter, 1, 20);
    WhenDialogOpens("captureSourceDialog", [](QDialog& dialog) {
        // Holds the dialog open for 300 ms. At one tick every 20 ms that allows up to about 15,
        // and the test asks for three, so a loaded machine still passes.
        QTimer::singleShot(300, &dialog, [&dialog] { Press(dialog, QDialogButtonBox::Ok); });
    });

    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOSOURCE, 0, 0), TRUE);

    // The window's procedure refers to the local `ticks`, so the timer is stopped before the test
    // returns.
    KillTimer(counter, 1);
    EXPECT_GE(ticks, 3);
}

// Drivers by setting. Each setting is looked at the way the process looks
// at ORVIKA_CAMERA once at start. Lines the program writes on stderr start
// with "orvika: " (its log category, when switched on, writes others); they
// are written as the program writes them, through its message handler.
class ProgramsMessageHandler {
public:
    // Members are initialised before this body runs, so previous_ already holds the handler that
    // was in place before the program's own is installed. The destructor puts that one back.
    ProgramsMessageHandler() { win::SayQtMessagesAsLines(); }
    ~ProgramsMessageHandler() { qInstallMessageHandler(previous_); }

private:
    QtMessageHandler previous_ = qInstallMessageHandler(nullptr);
};

// Splits the text at newlines and keeps the lines that begin with the program's prefix. From
// "orvika: a\nother\norvika: b" it returns the first and the last; a last line without a newline
// counts too.
std::vector<std::string> ProgramLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.rfind("orvika: ", 0) == 0)
            lines.push_back(line);
        start = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

TEST(CaptureDrivers, NoneGivesNoDriverSilently)
{
    ProgramsMessageHandler handler;
    testing::internal::CaptureStderr();
    auto drivers = capture::FindCaptureDrivers("none");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(drivers.empty());
    EXPECT_TRUE(ProgramLines(said).empty()) << said;
}

TEST(CaptureDrivers, UnparsableDescriptionGivesNoDriverAndOneLine)
{
    ProgramsMessageHandler handler;
    testing::internal::CaptureStderr();
    auto drivers = capture::FindCaptureDrivers("nonsense !");
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(drivers.empty());
    auto lines = ProgramLines(said);
    ASSERT_EQ(lines.size(), 1u) << said;
    // The one line must name the description it could not use, so that the user can find the wrong
    // setting.
    EXPECT_NE(lines[0].find("nonsense"), std::string::npos) << said;
}

TEST(CaptureDrivers, DescriptionBecomesDriverZero)
{
    auto drivers = capture::FindCaptureDrivers("videotestsrc is-live=true pattern=white");
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_NE(drivers[0]->Connect(), nullptr);
}

TEST(CaptureDrivers, DescriptionThatCannotOpenRefusesToConnect)
{
    // Parses, but the device is not there: the driver exists and says no.
    auto drivers = capture::FindCaptureDrivers("v4l2src device=/dev/orvika-no-such-camera");
    ASSERT_EQ(drivers.size(), 1u);
    EXPECT_EQ(drivers[0]->Connect(), nullptr);
}

} // namespace

namespace {

// Built on the plain fixture, not on TestCameraTest, because the test brings its own driver.
class EndingSourceTest : public CaptureTest {};

TEST_F(EndingSourceTest, SequenceEndsWhenTheSourceEnds)
{
    TestDeadline deadline(20s);
    // A source that ends its stream after five frames (an unplugged camera
    // is waited for instead: hot_plug_test.cpp).
    capture::CurrentState().drivers = capture::FindCaptureDrivers("videotestsrc is-live=true num-buffers=5");
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);

    // The end arrives on a streaming thread at its own moment; the
    // connection is ready for another sequence after each.
    for (int run = 0; run < 3; ++run) {
        // Without this the second run would find ten frames. No stop message is sent in this test:
        // RunSequence() returns because the stream has ended.
        Callbacks().frames.clear();
        EXPECT_EQ(RunSequence(capture), TRUE) << "run " << run;
        EXPECT_EQ(Callbacks().frames.size(), 5u) << "run " << run;
    }
}

} // namespace

namespace {

class ColourBalanceTest : public CaptureTest {};

TEST_F(ColourBalanceTest, SourceDialogSetsTheColourBalanceChannels)
{
    TestDeadline deadline(20s);
    // A source with GStreamer's colour-balance interface, as a camera has.
    capture::CurrentState().drivers = capture::FindCaptureDrivers("videotestsrc is-live=true ! videobalance");
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    QStringList sliders;
    WhenDialogOpens("captureSourceDialog", [&](QDialog& dialog) {
        // The names are tried in this fixed order, so the comparison below checks that all four
        // sliders exist, not how the dialog arranges them.
        for (const char* name : { "brightness", "contrast", "saturation", "hue" })
            if (dialog.findChild<QSlider*>(name))
                sliders << name;
        auto* saturation = dialog.findChild<QSlider*>("saturation");
        ASSERT_NE(saturation, nullptr);
        // The lowest saturation takes all colour out of the picture, an effect that can be
        // measured in a single bar.
        saturation->setValue(saturation->minimum());
        Press(dialog, QDialogButtonBox::Ok);
    });

    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOSOURCE, 0, 0), TRUE);

    EXPECT_EQ(sliders, QStringList({ "brightness", "contrast", "saturation", "hue" }));
    Callbacks().onFrame = [capture](const VIDEOHDR&) {
        if (Callbacks().frames.size() == 2)
            SendMessageA(capture, WM_CAP_STOP, 0, 0);
    };
    RunSequence(capture);
    ASSERT_EQ(Callbacks().frames.size(), 2u);
    // Without saturation the blue bar is grey.
    Pixel bar = PixelOf(Callbacks().frames.back().bytes, 320, 10, 300, 240);
    // Grey means equal channels; a difference below 16 allows for rounding in the colour
    // conversion. In the coloured bar, blue would exceed red by at least 90.
    EXPECT_LT(std::abs(bar[0] - bar[2]), 16) << bar[0] << " " << bar[1] << " " << bar[2];
    EXPECT_LT(std::abs(bar[0] - bar[1]), 16) << bar[0] << " " << bar[1] << " " << bar[2];
}

} // namespace
