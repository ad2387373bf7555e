// The main window with the scripted capture driver on the offscreen platform:
// its start-up state, the Start/Stop state machine, the frame tick's picture
// and overlay, the recording, and sessions whose Stop runs nested inside the
// capture sequence.
#include "DEV_Ava/DEV_Ava.h"
#include "tests/support/avi_library.h"
#include "platform/win/timer_table.h"
#include "platform/vcl/vcl_state.h"
#include "tests/support/capture_support.h"
#include "platform/vcl/sysutils.h"
#include "tests/platform/avifile/avi_readers.h"
#include "tests/support/deadline.h"
#include "tests/support/scratch_folder.h"

#include <QAbstractButton>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Lets the tests read the form's session state and bitmaps, and set the frame count so that a
// chosen number appears in the next stamp. It keeps a reference to the form and must not be used
// once the form is deleted.
class TForm1Probe {
public:
    explicit TForm1Probe(TForm1& f) : f_(f) {}
    bool Capturing() const { return f_.Capturing; }
    bool Recording() const { return f_.Recording; }
    AviRecorder* Recorder() const { return f_.Recorder; }
    int FrameCount() const { return f_.FrameCount; }
    void SetFrameCount(int n) { f_.FrameCount = n; }
    TBitmap* RecordBitmap() const { return f_.RecordBitmap; }
    TBitmap* ViewBitmap() const { return f_.ViewBitmap; }

private:
    TForm1& f_;
};

namespace {

constexpr int kW = 320;
constexpr int kH = 240;
// Rows of 960 bytes need no padding, so a stored frame is one run of 230400 bytes and pixel (x,
// row) starts at (row x 320 + x) x 3.
constexpr int kFrameBytes = kW * kH * 3;
using Bytes = std::vector<BYTE>;

Bytes BarsFrame()
{
    // Eight vertical bars of distinct colours, stored bottom-up like a camera
    // frame; a darker band in the bottom rows makes the picture's orientation
    // visible.
    Bytes frame(kFrameBytes);
    for (int row = 0; row < kH; ++row) {
        for (int x = 0; x < kW; ++x) {
            BYTE* p = frame.data() + (std::size_t(row) * kW + std::size_t(x)) * 3;
            // 320 / 40 gives bars 0 to 7, and the three bits of the number switch blue, green and
            // red. Bar 5 is binary 101, so above the dark band it has blue 200, green 30 and red
            // 200.
            const int bar = x / 40;
            const BYTE shade = row < 30 ? 40 : 200;
            // The values for a channel that is off differ (20, 30, 50), so swapped channels show
            // up even in bar 0. No bar comes near the pure blue of the stamp.
            p[0] = BYTE((bar & 1) ? shade : 20);
            p[1] = BYTE((bar & 2) ? shade : 30);
            p[2] = BYTE((bar & 4) ? shade : 50);
        }
    }
    return frame;
}

// Top-down rows of a 24-bit DIB's top-left w x h area.
Bytes TopLeftArea(HBITMAP bitmap, int w, int h)
{
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectA(bitmap, sizeof(ds), &ds), int(sizeof(ds)));
    const auto* bits = static_cast<const BYTE*>(ds.dsBm.bmBits);
    Bytes out;
    for (int r = 0; r < h; ++r) {
        // With a positive height the top row is the last in memory: for 240 rows, picture row 0 is
        // memory row 239. With a negative height the rows already run top-down.
        const int memoryRow = ds.dsBmih.biHeight > 0 ? ds.dsBm.bmHeight - 1 - r : r;
        const BYTE* line = bits + std::size_t(memoryRow) * std::size_t(ds.dsBm.bmWidthBytes);
        // The source advances by the full row width including padding, but only w x 3 bytes are
        // kept. The result is therefore tightly packed and can be indexed as (y x w + x) x 3.
        out.insert(out.end(), line, line + w * 3);
    }
    return out;
}

// The stored frame as a tick must show it, top-down rows: in colour as
// stored, in grey each pixel's green in all three; white without a frame.
Bytes ConvertedFrame(const Bytes* store, bool grey)
{
    Bytes out(kFrameBytes, 0xFF);
    if (!store)
        return out;
    for (int r = 0; r < kH; ++r) {
        const BYTE* src = store->data() + std::size_t(kH - 1 - r) * kW * 3;
        BYTE* line = out.data() + std::size_t(r) * kW * 3;
        for (int x = 0; x < kW; ++x) {
            const BYTE* p = src + x * 3;
            // Green is written to the middle byte in both modes; grey also copies it over blue and
            // red. A pixel of 200, 30, 200 becomes 30, 30, 30, so a conversion that averaged the
            // channels would fail the comparison.
            line[x * 3 + 0] = grey ? p[1] : p[0];
            line[x * 3 + 1] = p[1];
            line[x * 3 + 2] = grey ? p[1] : p[2];
        }
    }
    return out;
}

// The pixels the glyphs of `text` cover when a canvas with its default font
// writes it at (0, 0) on white: a mask of top-down rows, one byte a pixel.
std::vector<bool> GlyphMask(const String& text)
{
    // Draws with the program's own canvas, so the expected shape follows whatever default font the
    // machine has and no reference picture is needed.
    TBitmap bitmap;
    bitmap.SetHeight(kH);
    bitmap.SetWidth(kW);
    bitmap.SetPixelFormat(pf24bit);
    bitmap.Canvas()->TextOut(0, 0, text);
    const Bytes drawn = TopLeftArea(bitmap.Handle(), kW, kH);
    std::vector<bool> mask(std::size_t(kW) * kH);
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = drawn[i * 3] != 0xFF || drawn[i * 3 + 1] != 0xFF || drawn[i * 3 + 2] != 0xFF;
    return mask;
}

// Whether a picture is the stored frame with each text stamped on it: the
// texts' glyphs at (10, 10) in pure blue, no background behind them, the
// frame's own pixels everywhere else; and the stamp inside the band
// x 10-239, y 10-25 (where the recording's readers look for it).
::testing::AssertionResult IsStamped(const Bytes& picture, const Bytes* store, bool grey,
    const std::vector<const char*>& texts)
{
    constexpr int kX = 10, kY = 10, kRight = 240, kBottom = 26;
    const Bytes frame = ConvertedFrame(store, grey);
    // The glyphs of several texts are merged into one mask, because texts drawn on top of each
    // other without a new frame between them leave their pixels side by side.
    std::vector<bool> stamp(std::size_t(kW) * kH);
    for (const char* text : texts) {
        const std::vector<bool> glyphs = GlyphMask(text);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                if (glyphs[std::size_t(y) * kW + x]) {
                    // Tested before the shifted position is used: a mask pixel at x 315 would land
                    // on x 325, which as an index means x 5 of the next row.
                    if (x + kX >= kRight || y + kY >= kBottom)
                        return ::testing::AssertionFailure() << "\"" << text << "\" reaches past the stamp's band";
                    stamp[std::size_t(y + kY) * kW + std::size_t(x + kX)] = true;
                }
    }
    int stampPixels = 0, wrong = 0;
    std::string first;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const std::size_t i = std::size_t(y) * kW + x;
            const BYTE* p = picture.data() + i * 3;
            const BYTE blue[3] = {0xFF, 0, 0};
            const BYTE* want = stamp[i] ? blue : frame.data() + i * 3;
            stampPixels += stamp[i];
            // The counter is raised only for a pixel that differs, so each one is counted but only
            // the first is described. A full list could run to 76800 entries.
            if (std::memcmp(p, want, 3) != 0 && wrong++ == 0)
                first = "x " + std::to_string(x) + " y " + std::to_string(y) + (stamp[i] ? " (stamp)" : " (frame)")
                    + ": BGR " + std::to_string(p[0]) + "," + std::to_string(p[1]) + "," + std::to_string(p[2])
                    + ", expected " + std::to_string(want[0]) + "," + std::to_string(want[1]) + ","
                    + std::to_string(want[2]);
        }
    // Guards against an empty mask: if the text drew nothing, a picture without any stamp would
    // match the plain frame and pass.
    if (stampPixels < 30)
        return ::testing::AssertionFailure() << "only " << stampPixels << " pixels of glyphs for the stamp";
    if (wrong)
        return ::testing::AssertionFailure() << wrong << " pixels differ, the first at " << first;
    return ::testing::AssertionSuccess();
}

// The day is fixed because the stamps show only the time of day.
TDateTime At(int h, int m, int s, int ms)
{
    return EncodeDate(2026, 12, 15) + EncodeTime(h, m, s, ms);
}

// Runs actions at given times from a platform timer, so that they are
// dispatched like any other message, nested inside a capture sequence too.
class TimedActions {
public:
    TimedActions()
    {
        // The procedure is already called with WM_CREATE during this call, before start_ is set.
        // It acts on WM_TIMER alone and answers anything else with 0, since -1 to WM_CREATE would
        // destroy the window.
        window_ = win::CreateWindowWithProc("actions", 0, 0, 0, 1, 1, nullptr, 0,
            [this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
                if (message == WM_TIMER)
                    RunDue();
                return 0;
            });
        start_ = std::chrono::steady_clock::now();
        // 10 ms is the shortest interval the platform grants, and a tick comes only when no posted
        // message waits, so an action runs at or somewhat after its time, never before.
        SetTimer(window_, 1, 10);
    }
    // The window's procedure holds a pointer to this object, so the window must not outlive it.
    ~TimedActions() { DestroyWindow(window_); }
    // Times count from the construction of this object, not from this call. Actions with the same
    // time run in the order they were added.
    void At(std::chrono::milliseconds when, std::function<void()> action) { actions_.emplace(when, std::move(action)); }

private:
    void RunDue()
    {
        const auto elapsed = std::chrono::steady_clock::now() - start_;
        while (!actions_.empty() && actions_.begin()->first <= elapsed) {
            // The action is taken out of the map before it runs. It may dispatch messages itself
            // and so re-enter this method, which would otherwise run the same action again or
            // erase the entry from under this loop.
            auto action = std::move(actions_.begin()->second);
            actions_.erase(actions_.begin());
            action();
        }
    }
    HWND window_ = nullptr;
    std::chrono::steady_clock::time_point start_;
    std::multimap<std::chrono::milliseconds, std::function<void()>> actions_;
};

// Clicks through the Qt widget, as a user would. The click is posted to the message queue, so the
// handler runs later from DispatchMessageA; a test that calls Button2Click directly runs it at
// once instead.
void PressButton(TButton* button)
{
    static_cast<QAbstractButton*>(button->Widget())->click();
}

class MainWindowTest : public ScratchFolderTest {
protected:
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        // The form gets its time from clock_ on each reading, so a test sets the time of the next
        // stamp by assigning to that member.
        vcl::CurrentState().clock = [this] { return clock_; };
    }
    void TearDown() override
    {
        // The form may still have Test.avi open, so it goes before the base class deals with the
        // scratch folder. A test that has deleted the form itself must leave form_ null.
        delete form_;
        form_ = nullptr;
        ScratchFolderTest::TearDown();
    }
    TForm1& Create(const ScriptedCapture& script)
    {
        // The driver is put in place before the form is built, so the form meets the scripted
        // camera from its constructor on.
        UseScriptedCaptureDriver(script);
        form_ = new TForm1(nullptr);
        return *form_;
    }
    TForm1& CreateWithoutDriver()
    {
        UseNoCaptureDriver();
        form_ = new TForm1(nullptr);
        return *form_;
    }
    Bytes Shown() const { return TopLeftArea(form_->PaintBox1->Surface(), kW, kH); }
    Bytes Recorded() const { return TopLeftArea(TForm1Probe(*form_).RecordBitmap()->Handle(), kW, kH); }

    TForm1* form_ = nullptr;
    TDateTime clock_ = At(9, 5, 3, 7);
};

// A sequence that ends by itself lets Button2Click return with the session still on and one frame
// stored. A test can then call the tick by hand without a Stop click nested in the sequence.
ScriptedCapture OneFrameThatEnds(const Bytes& frame)
{
    ScriptedCapture script;
    script.frames = {frame};
    script.endAfterFrames = true;
    return script;
}

TEST_F(MainWindowTest, StartsReadyWithTheRecordingOpen)
{
    // The stream is a temporary and is closed at the end of this statement, so the old content is
    // on disk before the form opens the recording.
    std::ofstream("Test.avi") << "an old recording that must go";
    TForm1& form = Create({});
    TForm1Probe probe(form);
    EXPECT_EQ(form.Button2->Caption(), "啟動");
    EXPECT_EQ(form.Button3->Caption(), "EXIT");
    EXPECT_EQ(form.CheckBox1->Caption(), "Color");
    EXPECT_TRUE(form.CheckBox1->Checked());
    EXPECT_FALSE(form.Timer1->Enabled());
    EXPECT_EQ(form.Timer1->Interval(), 300u);
    EXPECT_FALSE(probe.Capturing());
    EXPECT_TRUE(probe.Recording());
    EXPECT_NE(probe.Recorder(), nullptr);
    EXPECT_EQ(probe.FrameCount(), 0);
    EXPECT_EQ(form.N1->Caption(), "設定");
    EXPECT_EQ(form.N4->Caption(), "視訊格式");
    EXPECT_EQ(form.N5->Caption(), "視訊來源");

    char head[4] = {};
    std::ifstream("Test.avi", std::ios::binary).read(head, 4);
    EXPECT_EQ(std::string(head, 4), "RIFF") << "an existing Test.avi is replaced at start";

    // Nothing is drawn in the display area before the first tick.
    const COLORREF face = ColorToRGB(clBtnFace);
    const Bytes shown = TopLeftArea(form.PaintBox1->Surface(), form.PaintBox1->Width(), form.PaintBox1->Height());
    for (std::size_t i = 0; i < shown.size(); i += 3)
        ASSERT_TRUE(shown[i] == GetBValue(face) && shown[i + 1] == GetGValue(face) && shown[i + 2] == GetRValue(face))
            << "pixel " << i / 3;
}

TEST_F(MainWindowTest, CheckBoxClickChangesOnlyTheCaption)
{
    TForm1& form = Create({});
    const Bytes before = Shown();
    for (bool checked : {false, true, false}) {
        form.CheckBox1->SetChecked(checked);
        form.CheckBox1Click(form.CheckBox1);
        EXPECT_EQ(form.CheckBox1->Caption(), checked ? "Color" : "Gray_Level");
    }
    // The check box changes no pixel by itself: its state takes effect in the picture at the next
    // tick.
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(TForm1Probe(form).FrameCount(), 0);
    EXPECT_FALSE(form.Timer1->Enabled());
}

// One stamp: the time and frame count set before the tick, and the text they must give with the
// separator in force.
struct OverlayCase {
    TDateTime time;
    int count;
    const char* text;
    char separator;
};

TEST_F(MainWindowTest, TickShowsAndRecordsTheStampedFrame)
{
    const Bytes frame = BarsFrame();
    TForm1& form = Create(OneFrameThatEnds(frame));
    TForm1Probe probe(form);
    form.Button2Click(form.Button2); // the sequence ends by itself after one frame
    ASSERT_TRUE(probe.Capturing());

    // Milliseconds have at least two digits and no fixed width: 7 gives "07", 123 stays "123" and
    // 0 gives "00". The last case shows that the separator setting also applies before the
    // milliseconds.
    const OverlayCase cases[] = {
        {At(9, 5, 3, 7), 12, "09:05:03:07 Frame >12", ':'},
        {At(14, 30, 59, 123), 0, "14:30:59:123 Frame >0", ':'},
        {At(0, 0, 0, 0), 0, "00:00:00:00 Frame >0", ':'},
        {At(23, 59, 59, 999), 7, "23:59:59:999 Frame >7", ':'},
        {At(9, 5, 3, 7), 12, "09.05.03.07 Frame >12", '.'},
    };
    for (const OverlayCase& c : cases) {
        SCOPED_TRACE(c.text);
        clock_ = c.time;
        vcl::CurrentState().formatSettings.TimeSeparator = c.separator;
        probe.SetFrameCount(c.count);
        form.Timer1Timer(form.Timer1);
        // Only this case's text is expected: each tick draws the stored frame afresh, which wipes
        // the previous stamp.
        EXPECT_TRUE(IsStamped(Shown(), &frame, false, {c.text})) << "display area";
        EXPECT_TRUE(IsStamped(Recorded(), &frame, false, {c.text})) << "record bitmap";
        // The stamp shows the count before the tick, and the tick raises it by one, so the first
        // frame recorded is marked 0.
        EXPECT_EQ(probe.FrameCount(), c.count + 1);
    }
    // The setting belongs to the shared library state and not to the form, so it is put back for
    // the code that follows.
    vcl::CurrentState().formatSettings.TimeSeparator = ':';

    // Only the top-left 320 x 240 of the display area is ever drawn.
    const COLORREF face = ColorToRGB(clBtnFace);
    const int w = form.PaintBox1->Width(), h = form.PaintBox1->Height();
    const Bytes whole = TopLeftArea(form.PaintBox1->Surface(), w, h);
    // Beside the picture, in rows 0 to 239, the check starts at x 320; in the rows below the
    // picture it starts at x 0.
    for (int y = 0; y < h; ++y)
        for (int x = (y < kH ? kW : 0); x < w; ++x) {
            const BYTE* p = whole.data() + (std::size_t(y) * w + x) * 3;
            ASSERT_TRUE(p[0] == GetBValue(face) && p[1] == GetGValue(face) && p[2] == GetRValue(face))
                << "x " << x << " y " << y;
        }
}

TEST_F(MainWindowTest, GreyPictureKeepsABlueStamp)
{
    const Bytes frame = BarsFrame();
    TForm1& form = Create(OneFrameThatEnds(frame));
    form.Button2Click(form.Button2);
    // Switched after Start, so this also shows that the mode is read at the tick and not when the
    // frame was captured.
    form.CheckBox1->SetChecked(false);
    form.Timer1Timer(form.Timer1);
    const Bytes shown = Shown();
    EXPECT_TRUE(IsStamped(shown, &frame, true, {"09:05:03:07 Frame >0"}));
    int blue = 0;
    for (std::size_t i = 0; i < shown.size(); i += 3) {
        const bool stamp = shown[i] == 255 && shown[i + 1] == 0 && shown[i + 2] == 0;
        blue += stamp;
        // The stamp is drawn after the grey conversion, so a pixel is either exactly pure blue or
        // has three equal channels; a stamp converted along with the picture would fail the blue
        // count below.
        ASSERT_TRUE(stamp || (shown[i] == shown[i + 1] && shown[i + 1] == shown[i + 2])) << "pixel " << i / 3;
    }
    EXPECT_GT(blue, 20);
}

TEST_F(MainWindowTest, FourStatesAndTheRecorderClosedOnceAtTheFirstStop)
{
    const Bytes frame = BarsFrame();
    TForm1& form = Create(OneFrameThatEnds(frame));
    TForm1Probe probe(form);
    struct Step {
        const char* state;
        bool capturing, recording;
        const char* caption;
        int ticks;
        int framesAfter;
    };
    // Each entry describes the state after one more click on the same button. The count rises to 3
    // in the first session and stays there, because ticks in later sessions no longer record.
    const Step steps[] = {
        {"first session", true, true, "關閉", 3, 3},
        {"stopped", false, false, "啟動", 0, 3},
        {"later session", true, false, "關閉", 2, 3},
        {"stopped again", false, false, "啟動", 0, 3},
        {"another later session", true, false, "關閉", 1, 3},
    };
    Bytes afterFirstStop;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        form.Button2Click(form.Button2);
        EXPECT_EQ(probe.Capturing(), s.capturing);
        EXPECT_EQ(probe.Recording(), s.recording);
        EXPECT_EQ(form.Button2->Caption(), s.caption);
        EXPECT_EQ(form.Timer1->Enabled(), s.capturing);
        for (int i = 0; i < s.ticks; ++i) {
            form.Timer1Timer(form.Timer1);
            // The time is held in days, so 0.3 / 86400 is 0.3 seconds, the 300 ms between two real
            // ticks.
            clock_.Value += 0.3 / 86400;
        }
        EXPECT_EQ(probe.FrameCount(), s.framesAfter);
        // True only at the first Stop: from then on the saved bytes are not empty. The file's
        // content at that moment is what the later sessions must leave untouched.
        if (!s.capturing && afterFirstStop.empty()) {
            avi::FinishReleasedFiles(); // Stop leaves the file to its writer thread to finish
            const avitest::FrameCounts count = avitest::CountFrames(dir_ / "Test.avi");
            EXPECT_EQ(count.header, 3);
            EXPECT_EQ(count.counted, 3);
            std::ifstream in("Test.avi", std::ios::binary);
            afterFirstStop.assign(std::istreambuf_iterator<char>(in), {});
        }
    }
    // Later sessions write nothing, and every later overlay keeps the count
    // reached at the first Stop.
    std::ifstream in("Test.avi", std::ios::binary);
    EXPECT_TRUE(Bytes(std::istreambuf_iterator<char>(in), {}) == afterFirstStop);
    clock_ = At(11, 22, 33, 44);
    form.Timer1Timer(form.Timer1);
    EXPECT_TRUE(IsStamped(Shown(), &frame, false, {"11:22:33:44 Frame >3"}));
}

TEST_F(MainWindowTest, WithoutDriverTicksRecordTheWhiteSurfaceWithTextsPilingUp)
{
    TForm1& form = CreateWithoutDriver();
    TForm1Probe probe(form);
    {
        // Without a driver there is no sequence to wait for, so the click must come back by
        // itself; the deadline is there in case it does not.
        TestDeadline deadline(5s);
        form.Button2Click(form.Button2);
    }
    EXPECT_TRUE(probe.Capturing());
    EXPECT_EQ(form.Button2->Caption(), "關閉");
    EXPECT_TRUE(form.Timer1->Enabled());

    const char* const stamps[] = {"10:00:00:11 Frame >0", "10:00:01:111 Frame >1", "10:00:02:211 Frame >2"};
    std::vector<const char*> texts;
    for (int tick = 0; tick < 3; ++tick) {
        // Ticks 0, 1 and 2 get 11, 111 and 211 milliseconds, which with the seconds gives the
        // three stamps above.
        clock_ = At(10, 0, tick, 100 * tick + 11);
        // With no stored frame nothing is drawn over the earlier stamps, so the expected picture
        // collects them: after the third tick all three texts lie on the white surface.
        texts.push_back(stamps[tick]);
        form.Timer1Timer(form.Timer1);
        EXPECT_TRUE(IsStamped(Shown(), nullptr, false, texts)) << "tick " << tick;
    }
    form.Button2Click(form.Button2);
    avi::FinishReleasedFiles();
    const avitest::FrameCounts count = avitest::CountFrames(dir_ / "Test.avi");
    EXPECT_EQ(count.header, 3);
    EXPECT_EQ(count.counted, 3);
}

TEST_F(MainWindowTest, RecorderThatFailedToOpenStillCountsEveryTick)
{
    fs::create_directory("Test.avi"); // cannot be opened as a file
    TForm1& form = Create(OneFrameThatEnds(BarsFrame()));
    TForm1Probe probe(form);
    EXPECT_EQ(probe.Recorder(), nullptr);
    // The recording state is on although there is no recorder, and that is what keeps the frame
    // count rising in the ticks below.
    EXPECT_TRUE(probe.Recording());
    form.Button2Click(form.Button2);
    for (int i = 1; i <= 3; ++i) {
        form.Timer1Timer(form.Timer1);
        EXPECT_EQ(probe.FrameCount(), i);
    }
    form.Button2Click(form.Button2);
    EXPECT_FALSE(probe.Recording());
    EXPECT_FALSE(probe.Capturing());
    EXPECT_TRUE(fs::is_directory("Test.avi"));
    EXPECT_TRUE(fs::is_empty("Test.avi"));
}

TEST_F(MainWindowTest, SequenceThatEndsByItselfLeavesTheSessionRunning)
{
    const Bytes frame = BarsFrame();
    TForm1& form = Create(OneFrameThatEnds(frame));
    TForm1Probe probe(form);
    {
        TestDeadline deadline(5s);
        form.Button2Click(form.Button2);
    }
    EXPECT_TRUE(probe.Capturing());
    EXPECT_EQ(form.Button2->Caption(), "關閉");
    EXPECT_TRUE(form.Timer1->Running());
    // The application loop now dispatches the ticks; they keep recording the
    // last stored frame.
    MSG msg;
    {
        TestDeadline deadline(5s);
        // The two ticks come from the real timer at 300 ms, so this takes a little over half a
        // second; GetMessageA sleeps in between.
        while (probe.FrameCount() < 2 && GetMessageA(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // The second tick stamps 1, as counting starts at 0. The clock does not move by itself in
    // these tests, so the time is still the fixture's start value.
    EXPECT_TRUE(IsStamped(Recorded(), &frame, false, {"09:05:03:07 Frame >1"}));
    form.Button2Click(form.Button2);
    EXPECT_FALSE(probe.Capturing());
    EXPECT_FALSE(form.Timer1->Running());
    EXPECT_EQ(avitest::CountFrames(dir_ / "Test.avi").counted, 2);
}

TEST_F(MainWindowTest, StopClickRunsNestedInsideTheSequence)
{
    ScriptedCapture script;
    script.frames = {BarsFrame()};
    // The script does not end after its frame, so the sequence runs until it is stopped and the
    // Start handler stays on the call stack all that time.
    script.frameIntervalMs = 30;
    TForm1& form = Create(script);
    TForm1Probe probe(form);
    // Drops what the form sent while it was being built, so that the check at the end sees only
    // this session.
    ForgetCaptureMessages();
    TimedActions actions;
    bool stopSeenCapturing = false;
    bool stopPressed = false;
    actions.At(1000ms, [&] {
        // Read before the click is posted: it proves that the action ran while the session was on,
        // nested inside the Start handler.
        stopSeenCapturing = probe.Capturing();
        PressButton(form.Button2);
        // Set as soon as the click is posted, before it is handled. The outer loop still cannot
        // end early, since it tests the flag only after the Start handler has returned.
        stopPressed = true;
    });
    PressButton(form.Button2);
    MSG msg;
    {
        TestDeadline deadline(10s);
        // The Start click is dispatched here and returns only after the Stop
        // click that the capture sequence dispatched.
        while (!stopPressed) {
            ASSERT_TRUE(GetMessageA(&msg, nullptr, 0, 0));
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    EXPECT_TRUE(stopSeenCapturing);
    EXPECT_FALSE(probe.Capturing());
    EXPECT_FALSE(probe.Recording());
    EXPECT_EQ(form.Button2->Caption(), "啟動");
    // Ticks fall due at about 300, 600 and 900 ms before the Stop at 1000 ms, which makes three;
    // one more or less is allowed for a slow or busy machine.
    EXPECT_GE(probe.FrameCount(), 2);
    EXPECT_LE(probe.FrameCount(), 4);
    EXPECT_EQ(avitest::CountFrames(dir_ / "Test.avi").counted, probe.FrameCount());

    // After the sequence: overlay or preview switched on again.
    std::vector<UINT> tail;
    for (const CaptureMessageRecord& r : CaptureMessages())
        tail.push_back(r.message);
    // Must hold before the next line, which steps back five places from the end.
    ASSERT_GE(tail.size(), 5u);
    tail.erase(tail.begin(), tail.end() - 5);
    EXPECT_EQ(tail, (std::vector<UINT>{WM_CAP_STOP, WM_CAP_ABORT, WM_CAP_SET_OVERLAY, WM_CAP_SET_OVERLAY,
                        WM_CAP_SET_PREVIEW}));
}

TEST_F(MainWindowTest, ClosingDuringASessionEndsItAndFinishesTheRecording)
{
    ScriptedCapture script;
    script.frames = {BarsFrame()};
    script.frameIntervalMs = 30;
    TForm1& form = Create(script);
    TForm1Probe probe(form);
    TimedActions actions;
    // The close runs from a timer message dispatched by the capture sequence, so the form is asked
    // to close while its own Start handler is still running.
    actions.At(700ms, [&] { form.Close(); });
    {
        TestDeadline deadline(10s);
        form.Button2Click(form.Button2);
    }
    EXPECT_FALSE(probe.Capturing());
    EXPECT_FALSE(probe.Recording());
    EXPECT_FALSE(form.Timer1->Running());
    const avitest::FrameCounts count = avitest::CountFrames(dir_ / "Test.avi");
    // The number of ticks depends on timing, so the file is compared with the form's own count and
    // not with a fixed number.
    EXPECT_EQ(count.header, probe.FrameCount());
    EXPECT_EQ(count.counted, probe.FrameCount());
}

TEST_F(MainWindowTest, RefusedTimerLeavesTheSessionHalfStarted)
{
    TForm1& form = Create(OneFrameThatEnds(BarsFrame()));
    TForm1Probe probe(form);
    ForgetCaptureMessages();
    // Lowered only after the form exists, so its creation is not affected and the refusal strikes
    // when Start switches the timer on.
    const int previousLimit = win::Timers().SetLimit(0);
    PressButton(form.Button2);
    MSG msg;
    {
        TestDeadline deadline(5s);
        while (exceptions_.empty() && GetMessageA(&msg, nullptr, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    // Put back before the first assertion that can leave the test, or later tests in the same
    // process would find no timers either.
    win::Timers().SetLimit(previousLimit);
    ASSERT_EQ(exceptions_, std::vector<std::string>{"Not enough timers available"});
    exceptions_.clear();
    // The session state and caption are set before the timer is switched on, so they stay as they
    // are when the exception leaves the handler, and the capture sequence after it is not reached.
    EXPECT_TRUE(probe.Capturing());
    EXPECT_EQ(form.Button2->Caption(), "關閉");
    EXPECT_FALSE(form.Timer1->Running());
    EXPECT_TRUE(CaptureMessages().empty()) << "no sequence may run";

    // The next click takes the Stop path in the usual way and brings the form back from the
    // half-started state.
    form.Button2Click(form.Button2);
    EXPECT_FALSE(probe.Capturing());
    EXPECT_FALSE(probe.Recording());
    EXPECT_EQ(form.Button2->Caption(), "啟動");
}

TEST_F(MainWindowTest, DialogCommandsForwardToTheEngine)
{
    TForm1& form = Create({});
    ForgetCaptureMessages();
    form.N4Click(form.N4);
    form.N5Click(form.N5);
    std::vector<UINT> sent;
    for (const CaptureMessageRecord& r : CaptureMessages())
        sent.push_back(r.message);
    // Comparing the whole list shows that each menu command sends exactly one message and that the
    // two are not swapped.
    EXPECT_EQ(sent, (std::vector<UINT>{WM_CAP_DLG_VIDEOFORMAT, WM_CAP_DLG_VIDEOSOURCE}));
}

TEST_F(MainWindowTest, ProgramEndingWithoutStopFinishesTheRecording)
{
    TForm1& form = Create(OneFrameThatEnds(BarsFrame()));
    form.Button2Click(form.Button2);
    form.Timer1Timer(form.Timer1);
    form.Timer1Timer(form.Timer1);
    // Stands for the program ending in the middle of a session: the destructor alone has to
    // complete the file. The pointer is cleared so that TearDown does not delete the form again.
    delete form_;
    form_ = nullptr;
    const avitest::FrameCounts count = avitest::CountFrames(dir_ / "Test.avi");
    // The header count is compared as well as the frames, since a file left unfinished could hold
    // both frames and still announce another number.
    EXPECT_EQ(count.header, 2);
    EXPECT_EQ(count.counted, 2);
}

} // namespace
