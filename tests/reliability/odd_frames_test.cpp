// The main window in a recording session fed frames it cannot expect: frames
// of odd lengths from the scripted driver, and a format changed from the
// driver's dialog while the real test camera runs. Run under AddressSanitizer
// in the test build: any read or write outside a buffer fails the program.
// Beyond that, the ticks go on, the picture holds what the store holds, and
// the file keeps one readable frame per tick.
#include "tests/support/avi_library.h"
#include "DEV_Ava/DEV_Ava.h"
#include "platform/capture/service/capture_state.h"
#include "platform/capture/capture_driver.h"
#include "platform/capture/gstreamer/gst_drivers.h"
#include "tests/platform/avifile/avi_readers.h"
#include "tests/support/capture_support.h"
#include "tests/support/deadline.h"
#include "tests/support/modal_dialog.h"
#include "tests/support/scratch_folder.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QPushButton>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;

class TForm1Probe {
public:
    explicit TForm1Probe(TForm1& f) : f_(f) {}
    int FrameCount() const { return f_.FrameCount; }

private:
    TForm1& f_;
};

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
constexpr std::size_t kFrameBytes = kW * kH * 3;
// Rows of the picture the stamp may touch; the others hold only the frame.
constexpr int kStampTop = 5;
constexpr int kStampBottom = 30;

using Bytes = std::vector<BYTE>;

// Bytes that differ from place to place and from frame to frame.
Bytes Pattern(std::size_t length, int seed)
{
    Bytes bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = BYTE((i * 7 + i / 960 * 13 + std::size_t(seed) * 101) & 0xFF);
    return bytes;
}

// The picture a conversion makes from `store` over a white surface: rows
// bottom-up from the start of the store, as far as whole pixels go.
Bytes PictureOf(const Bytes& store)
{
    Bytes picture(kFrameBytes, 0xFF);
    const std::size_t used = std::min(store.size(), kFrameBytes) / 3 * 3;
    for (std::size_t at = 0; at < used; ++at) {
        const std::size_t pixel = at / 3;
        const std::size_t row = kH - 1 - pixel / kW;
        picture[(row * kW + pixel % kW) * 3 + at % 3] = store[at];
    }
    return picture;
}

// The engine's picture, top-down, with the stamp's rows left out.
Bytes PictureOutsideStamp(const Bytes& topDown)
{
    Bytes out;
    for (int r = 0; r < kH; ++r)
        if (r < kStampTop || r >= kStampBottom)
            out.insert(out.end(), topDown.begin() + r * kW * 3, topDown.begin() + (r + 1) * kW * 3);
    return out;
}

Bytes EnginePicture()
{
    Bytes topDown;
    for (int r = 0; r < kH; ++r) {
        const auto* line = static_cast<const BYTE*>(FrameBitmap->ScanLine(r));
        topDown.insert(topDown.end(), line, line + kW * 3);
    }
    return topDown;
}

class OddFramesTest : public ScratchFolderTest {
protected:
    void TearDown() override
    {
        delete form_;
        form_ = nullptr;
        ScratchFolderTest::TearDown();
    }

    // A first session fed `frames` once; it ends by itself, so the session
    // goes on and ticks can be run one by one.
    TForm1& StartSession(const std::vector<Bytes>& frames)
    {
        ScriptedCapture script;
        script.frames = frames;
        script.endAfterFrames = true;
        UseScriptedCaptureDriver(script);
        form_ = new TForm1(nullptr);
        form_->Button2Click(form_->Button2);
        return *form_;
    }

    // Ticks in colour and grey, then Stop, which finishes the file.
    void TickAndStop(int ticks)
    {
        for (int i = 0; i < ticks; ++i) {
            form_->CheckBox1->SetChecked(i % 2 == 0);
            form_->Timer1Timer(form_->Timer1);
        }
        form_->CheckBox1->SetChecked(true);
        form_->Timer1Timer(form_->Timer1);
        form_->Button2Click(form_->Button2);
        avi::FinishReleasedFiles(); // the writer thread has finished the file
    }

    TForm1* form_ = nullptr;
};

constexpr std::size_t kOddLengths[] = {0, 1, kFrameBytes - 1, kFrameBytes + 1, 1000000};

TEST_F(OddFramesTest, FirstFrameOfAnOddLengthSetsTheStore)
{
    for (std::size_t length : kOddLengths) {
        SCOPED_TRACE("first frame of " + std::to_string(length) + " bytes");
        const Bytes frame = Pattern(length, 1);
        TForm1& form = StartSession({frame});
        TickAndStop(4);

        EXPECT_EQ(FrameBufferSize, int(length));
        EXPECT_EQ(PictureOutsideStamp(EnginePicture()), PictureOutsideStamp(PictureOf(frame)));
        EXPECT_EQ(TForm1Probe(form).FrameCount(), 5);
        EXPECT_EQ(avitest::CountFrames("Test.avi").counted, 5) << "one whole frame per tick in the file";
        delete form_;
        form_ = nullptr;
    }
}

TEST_F(OddFramesTest, LaterFramesOfOddLengthsStayWithinTheirBuffers)
{
    const Bytes first = Pattern(kFrameBytes, 1);
    std::vector<Bytes> frames{first};
    for (std::size_t length : kOddLengths)
        frames.push_back(Pattern(length, int(frames.size()) + 1));
    TForm1& form = StartSession(frames);
    TickAndStop(3);

    // Every later frame copied at most the store's length, and only what it
    // held: the store is the last frame over what the ones before left.
    Bytes store = first;
    for (std::size_t i = 1; i < frames.size(); ++i)
        std::copy_n(frames[i].begin(), std::min(frames[i].size(), store.size()), store.begin());
    EXPECT_EQ(FrameBufferSize, int(kFrameBytes));
    EXPECT_EQ(PictureOutsideStamp(EnginePicture()), PictureOutsideStamp(PictureOf(store)));
    EXPECT_EQ(TForm1Probe(form).FrameCount(), 4);
    EXPECT_EQ(avitest::CountFrames("Test.avi").counted, 4);
}

void ChooseSize(const char* size)
{
    WhenDialogOpens("captureFormatDialog", [size](QDialog& dialog) {
        auto* sizes = dialog.findChild<QComboBox*>("frameSize");
        sizes->setCurrentIndex(sizes->findText(size));
        dialog.findChild<QDialogButtonBox*>("buttons")->button(QDialogButtonBox::Ok)->click();
    });
}

TEST_F(OddFramesTest, FormatChangedFromTheDialogDuringASession)
{
    TestDeadline deadline(60s);
    capture::CurrentState().drivers = capture::FindCaptureDrivers("test");
    ForgetCaptureMessages();
    form_ = new TForm1(nullptr);
    TForm1& form = *form_;

    // The menu commands and the Stop reach the window through its own timer
    // messages, dispatched by the capture sequence's yield callback as a
    // click would be.
    Bytes before, after;
    int step = 0;
    TTimer driver(nullptr);
    driver.SetEnabled(false);
    driver.SetInterval(700);
    driver.OnTimer = [&](TObject*) {
        switch (step++) {
        case 0:
            before = PictureOutsideStamp(EnginePicture());
            ChooseSize("640 x 480"); // longer frames than the store
            form.N4Click(form.N4);
            break;
        case 1:
            ChooseSize("160 x 120"); // shorter ones
            form.N4Click(form.N4);
            break;
        case 2:
            after = PictureOutsideStamp(EnginePicture());
            driver.SetEnabled(false);
            form.Button2Click(form.Button2); // Stop
            break;
        }
    };
    driver.SetEnabled(true);
    form.Button2Click(form.Button2); // returns at the Stop above

    int dialogsAccepted = 0;
    for (const CaptureMessageRecord& r : CaptureMessages())
        dialogsAccepted += r.message == WM_CAP_DLG_VIDEOFORMAT && r.result == TRUE;
    EXPECT_EQ(dialogsAccepted, 2);
    EXPECT_EQ(step, 3);
    EXPECT_EQ(FrameBufferSize, int(kFrameBytes)) << "fixed by the first frame";
    EXPECT_NE(before, after) << "frames of the other sizes reached the picture";
    const int ticks = TForm1Probe(form).FrameCount();
    EXPECT_GE(ticks, 5);
    avi::FinishReleasedFiles();
    EXPECT_EQ(avitest::CountFrames("Test.avi").counted, ticks);
}

} // namespace
