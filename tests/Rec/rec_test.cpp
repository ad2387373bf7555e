// The capture engine against the scripted capture driver: the messages it
// sends and in which order, the settings it leaves, the frame store and the
// colour and grey conversions, and capture sequences with nested handlers.
#include "Rec/Rec.h"
#include "tests/support/capture_support.h"
#include "tests/support/deadline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace std::chrono_literals;

// Gives the tests a read-only look at two TRec members. It sits outside the anonymous namespace
// because a class inside it would be a different type from any TRecProbe that another file names.
class TRecProbe {
public:
    static HWND CapWnd(const TRec& rec) { return rec.CapWnd; }
    static bool Connected(const TRec& rec) { return rec.Connected; }
};

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
// 320 * 240 * 3 = 230400 bytes. A row takes 960 bytes, a multiple of four, so rows follow each
// other in a frame without padding.
constexpr int kFrameBytes = kWidth * kHeight * 3;

// One sent message reduced to what the order tests compare. lParam is left out, so a mismatch
// there doesn't fail a test. The defaulted comparison lets whole vectors be checked for content,
// order and count at once.
struct Sent {
    UINT message;
    WPARAM wParam;
    bool operator==(const Sent&) const = default;
};

// Lets GoogleTest print a readable list when two message vectors differ. It has to share the
// namespace of Sent to be found by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, const Sent& s)
{
    // The message prints in hex and wParam in decimal, so a connect to driver 0 reads {0x40a, 0}.
    // Going back to std::dec also keeps hex from leaking into later output on the same stream.
    return out << "{0x" << std::hex << s.message << std::dec << ", " << s.wParam << "}";
}

std::vector<Sent> SentMessages()
{
    std::vector<Sent> sent;
    for (const CaptureMessageRecord& r : CaptureMessages())
        sent.push_back({r.message, r.wParam});
    return sent;
}

std::vector<UINT> SentMessageNumbers()
{
    std::vector<UINT> numbers;
    for (const CaptureMessageRecord& r : CaptureMessages())
        numbers.push_back(r.message);
    return numbers;
}

// Row 0 is the top line of the picture, while the frame store begins with the bottom line. Tests
// that compare the two must flip the row. The pointer is valid only for x from 0 to kWidth - 1.
const BYTE* PixelAt(int row, int x)
{
    return static_cast<const BYTE*>(FrameBitmap->ScanLine(row)) + x * 3;
}

std::array<BYTE, 3> Pixel(int row, int x)
{
    const BYTE* p = PixelAt(row, x);
    return {p[0], p[1], p[2]};
}

// Copies the picture row by row, top line first, into 230400 contiguous bytes. As a copy it can be
// held as a snapshot and compared after a later conversion.
std::vector<BYTE> Picture()
{
    std::vector<BYTE> bytes;
    for (int r = 0; r < kHeight; ++r) {
        const BYTE* line = PixelAt(r, 0);
        bytes.insert(bytes.end(), line, line + kWidth * 3);
    }
    return bytes;
}

// Byte values that make misplaced data visible. The i / 251 term shifts the pattern slowly, so it
// doesn't simply repeat every 256 bytes. Bytes one row (960) apart differ by 67 or 68 modulo 256,
// so a swap of neighbouring rows can't go unnoticed.
std::vector<BYTE> PatternFrame(std::size_t length)
{
    std::vector<BYTE> frame(length);
    for (std::size_t i = 0; i < length; ++i)
        frame[i] = BYTE((i * 7 + i / 251) % 256);
    return frame;
}

// Hands a frame straight to the engine's stream callback, with no sequence running and no window.
// Buffer length and bytes used are both the vector's size, so an empty vector arrives as a
// zero-length frame.
void Deliver(std::vector<BYTE>& bytes)
{
    VIDEOHDR header{};
    header.lpData = bytes.data();
    header.dwBufferLength = DWORD(bytes.size());
    header.dwBytesUsed = DWORD(bytes.size());
    EXPECT_EQ(VideoStreamCallback(nullptr, &header), TRUE);
}

// Fixture that owns the parent window. Engines are locals of the test bodies, so they are
// destroyed before TearDown destroys the parent.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        parent_ = win::CreateWindowWithProc("parent", 0, 0, 0, 400, 300, nullptr, 0,
            [](HWND, UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        // A fatal failure here makes GoogleTest skip the test body, so no test runs with a null
        // parent by accident.
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override
    {
        DestroyWindow(parent_);
        ForgetCaptureMessages();
    }
    std::unique_ptr<TRec> MakeEngine(const ScriptedCapture& script)
    {
        // The script is installed before the engine exists, so anything the engine does from its
        // constructor on already meets the scripted answers.
        UseScriptedCaptureDriver(script);
        return MakeEngineWithParent(parent_);
    }
    std::unique_ptr<TRec> MakeEngineWithParent(HWND parent)
    {
        auto rec = std::make_unique<TRec>(parent);
        // Drops whatever was recorded during construction, so each test's message list starts with
        // its own first call.
        ForgetCaptureMessages();
        return rec;
    }
    HWND parent_ = nullptr;
};

// --- connection -----------------------------------------------------------

struct ConnectCase {
    // Becomes the suffix of the generated test name, so it must be unique within the suite and
    // hold only letters, digits and underscores.
    const char* name;
    bool overlayAccepted;
    std::vector<Sent> expected;
};

class ConnectOrder : public EngineTest, public ::testing::WithParamInterface<ConnectCase> {};

// Connect tries the overlay first and asks for preview only when the overlay is refused. Either
// way it then reads the sequence settings and writes them back. The capture window must exist but
// stay hidden.
TEST_P(ConnectOrder, SendsConnectOverlayOrPreviewThenSettings)
{
    ScriptedCapture script;
    script.overlayAccepted = GetParam().overlayAccepted;
    auto rec = MakeEngine(script);
    rec->Connect(0);
    EXPECT_EQ(SentMessages(), GetParam().expected);
    EXPECT_TRUE(TRecProbe::Connected(*rec));
    EXPECT_TRUE(IsWindow(TRecProbe::CapWnd(*rec)));
    EXPECT_FALSE(IsWindowVisible(TRecProbe::CapWnd(*rec)));

    ForgetCaptureMessages();
    rec->Connect(0);
    EXPECT_TRUE(CaptureMessages().empty()) << "a second Connect must send nothing";
}

INSTANTIATE_TEST_SUITE_P(Engine, ConnectOrder,
    ::testing::Values(
        ConnectCase{"OverlayRefused", false,
            {{WM_CAP_DRIVER_CONNECT, 0}, {WM_CAP_SET_OVERLAY, 1}, {WM_CAP_SET_PREVIEW, 1},
                {WM_CAP_GET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS)}, {WM_CAP_SET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS)}}},
        ConnectCase{"OverlayAccepted", true,
            {{WM_CAP_DRIVER_CONNECT, 0}, {WM_CAP_SET_OVERLAY, 1}, {WM_CAP_GET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS)},
                {WM_CAP_SET_SEQUENCE_SETUP, sizeof(CAPTUREPARMS)}}}),
    [](const auto& info) { return std::string(info.param.name); });

// With no window, Connect still marks the engine as connected and SetPreview still returns true,
// while both dialogs report false. Callers therefore can't take Connected as proof that a capture
// window exists.
TEST_F(EngineTest, WithoutCaptureWindowEveryOperationIsSkipped)
{
    UseScriptedCaptureDriver({});
    // A parent that names no window: the capture window cannot be made.
    auto rec = MakeEngineWithParent(reinterpret_cast<HWND>(std::uintptr_t(0xdead0001)));
    rec->Connect(0);
    EXPECT_EQ(TRecProbe::CapWnd(*rec), nullptr);
    EXPECT_TRUE(TRecProbe::Connected(*rec));
    rec->Connect(0);
    EXPECT_TRUE(rec->SetPreview(true));
    EXPECT_TRUE(rec->SetPreview(false));
    EXPECT_FALSE(rec->ShowFormatDialog());
    EXPECT_FALSE(rec->ShowSourceDialog());
    {
        // StartStreaming must return by itself here, as nothing in this test would ever stop it.
        // The deadline bounds the wait if it doesn't.
        TestDeadline deadline(5s);
        rec->StartStreaming();
    }
    rec->StopStreaming();
    EXPECT_TRUE(CaptureMessages().empty());
}

// A refused connection isn't retried: the first Connect sends messages and fails, and the second
// sends none. The guard depends on Connect having been called, not on its success.
TEST_F(EngineTest, SecondConnectSendsNothingAfterAFailedFirst)
{
    ScriptedCapture script;
    script.connects = false;
    auto rec = MakeEngine(script);
    rec->Connect(0);
    EXPECT_FALSE(CaptureMessages().empty());
    ForgetCaptureMessages();
    rec->Connect(0);
    EXPECT_TRUE(CaptureMessages().empty());
}

struct PreviewCase {
    const char* name;
    bool on;
    bool overlayAccepted;
    std::vector<Sent> expected;
};

class PreviewOrder : public EngineTest, public ::testing::WithParamInterface<PreviewCase> {};

// SetPreview sends the opposite overlay value, then the wanted one, and falls back to the preview
// message only if the overlay is refused. Switching off with a refusing driver gives overlay 1,
// overlay 0, preview 0. The result is true in all four cases.
TEST_P(PreviewOrder, SwitchesOverlayTheOtherWayFirst)
{
    ScriptedCapture script;
    script.overlayAccepted = GetParam().overlayAccepted;
    auto rec = MakeEngine(script);
    rec->Connect(0);
    ForgetCaptureMessages();
    EXPECT_TRUE(rec->SetPreview(GetParam().on));
    EXPECT_EQ(SentMessages(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Engine, PreviewOrder,
    ::testing::Values(
        PreviewCase{"OffRefused", false, false,
            {{WM_CAP_SET_OVERLAY, 1}, {WM_CAP_SET_OVERLAY, 0}, {WM_CAP_SET_PREVIEW, 0}}},
        PreviewCase{"OffAccepted", false, true, {{WM_CAP_SET_OVERLAY, 1}, {WM_CAP_SET_OVERLAY, 0}}},
        PreviewCase{"OnRefused", true, false,
            {{WM_CAP_SET_OVERLAY, 0}, {WM_CAP_SET_OVERLAY, 1}, {WM_CAP_SET_PREVIEW, 1}}},
        PreviewCase{"OnAccepted", true, true, {{WM_CAP_SET_OVERLAY, 0}, {WM_CAP_SET_OVERLAY, 1}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EngineTest, SettingsReadBackChangeOnlyFourFields)
{
    auto rec = MakeEngine({});
    const CAPTUREPARMS before = capture::CaptureServiceDefaults();
    rec->Connect(0);
    const CAPTUREPARMS after = capture::CaptureSettingsOf(TRecProbe::CapWnd(*rec));
    // 33334 microseconds per frame is just under 30 frames per second (1000000 / 33334 = 29.999).
    EXPECT_EQ(after.dwRequestMicroSecPerFrame, 33334u);
    EXPECT_EQ(after.fAbortLeftMouse, 0);
    EXPECT_EQ(after.fAbortRightMouse, 0);
    EXPECT_EQ(after.dwAudioBufferSize, 356u);

    // The expected block starts as a copy of the service defaults, so the byte comparison below
    // covers the fields the engine should have passed through untouched.
    CAPTUREPARMS expected = before;
    expected.dwRequestMicroSecPerFrame = 33334;
    expected.fAbortLeftMouse = 0;
    expected.fAbortRightMouse = 0;
    expected.dwAudioBufferSize = 356;
    EXPECT_EQ(std::memcmp(&after, &expected, sizeof(CAPTUREPARMS)), 0) << "a field other than the four changed";
}

struct DialogCase {
    const char* name;
    bool accept;
};

class DialogAnswer : public EngineTest, public ::testing::WithParamInterface<DialogCase> {};

TEST_P(DialogAnswer, ReportsWhatTheServiceAnswered)
{
    ScriptedCapture script;
    script.dialogsAccept = GetParam().accept;
    auto rec = MakeEngine(script);
    rec->Connect(0);
    ForgetCaptureMessages();
    // The user's answer comes back as the return value, and a cancelled format dialog doesn't keep
    // the source dialog from being shown: both messages are expected in both cases.
    EXPECT_EQ(rec->ShowFormatDialog(), GetParam().accept);
    EXPECT_EQ(rec->ShowSourceDialog(), GetParam().accept);
    EXPECT_EQ(SentMessageNumbers(), (std::vector<UINT>{WM_CAP_DLG_VIDEOFORMAT, WM_CAP_DLG_VIDEOSOURCE}));
}

INSTANTIATE_TEST_SUITE_P(Engine, DialogAnswer,
    ::testing::Values(DialogCase{"Ok", true}, DialogCase{"Cancel", false}),
    [](const auto& info) { return std::string(info.param.name); });

// --- frame store and conversion -------------------------------------------

TEST_F(EngineTest, ConversionBeforeAnyFrameLeavesThePictureAndReturnsTheHandle)
{
    // A new engine starts with an all-white picture and no frame. Both conversions then change
    // nothing but still return the canvas handle, so a caller can draw on the result before the
    // first frame arrives.
    auto rec = MakeEngine({});
    const std::vector<BYTE> white(std::size_t(kFrameBytes), 0xFF);
    EXPECT_EQ(Picture(), white);
    HDC handle = rec->ColorFrame();
    EXPECT_EQ(handle, FrameBitmap->Canvas()->Handle());
    EXPECT_EQ(rec->GrayFrame(), handle);
    EXPECT_EQ(Picture(), white);
}

// Pins the byte order and the grey rule. Grey isn't a weighted mix: the middle byte of the pixel
// is copied to all three, so {10, 200, 30} becomes {200, 200, 200}.
TEST_F(EngineTest, FirstBytesBecomeTheBottomLeftPixel)
{
    auto rec = MakeEngine({});
    std::vector<BYTE> frame(std::size_t(kFrameBytes), 0);
    frame[0] = 10;
    frame[1] = 200;
    frame[2] = 30;
    Deliver(frame);
    rec->ColorFrame();
    EXPECT_EQ(Pixel(kHeight - 1, 0), (std::array<BYTE, 3>{10, 200, 30}));
    rec->GrayFrame();
    EXPECT_EQ(Pixel(kHeight - 1, 0), (std::array<BYTE, 3>{200, 200, 200}));
}

TEST_F(EngineTest, RowsAreReadBottomUp)
{
    auto rec = MakeEngine({});
    std::vector<BYTE> frame = PatternFrame(kFrameBytes);
    Deliver(frame);
    rec->ColorFrame();
    auto bytes = [&](std::size_t at) { return std::array<BYTE, 3>{frame[at], frame[at + 1], frame[at + 2]}; };
    // The top-left pixel starts at 239 * 960 = 229440, the first byte of the last stored row. The
    // bottom-right one starts at 319 * 3 = 957, at the end of the first stored row.
    EXPECT_EQ(Pixel(0, 0), bytes(229440));
    EXPECT_EQ(Pixel(kHeight - 1, kWidth - 1), bytes(957));
    EXPECT_EQ(Pixel(0, kWidth - 1), bytes(kFrameBytes - 3));
    for (int r = 0; r < kHeight; ++r) {
        const BYTE* expected = frame.data() + std::size_t(kHeight - 1 - r) * kWidth * 3;
        ASSERT_EQ(std::memcmp(PixelAt(r, 0), expected, kWidth * 3), 0) << "row " << r;
    }
    rec->GrayFrame();
    for (int r = 0; r < kHeight; ++r)
        for (int x = 0; x < kWidth; ++x) {
            // The + 1 picks the middle byte of the three. In the bottom row at x = 2 that is 0 + 2
            // * 3 + 1 = byte 7 of the frame.
            const BYTE green = frame[std::size_t(kHeight - 1 - r) * kWidth * 3 + std::size_t(x) * 3 + 1];
            ASSERT_EQ(Pixel(r, x), (std::array<BYTE, 3>{green, green, green})) << "row " << r << ", x " << x;
        }
}

// The first frame fixes the size of the store, even beyond what a picture needs. Rows are still
// counted from the start of the store, so the 69600 bytes past 230400 don't shift the picture.
TEST_F(EngineTest, LongerFirstBufferSetsTheStoreLength)
{
    auto rec = MakeEngine({});
    std::vector<BYTE> frame = PatternFrame(300000);
    Deliver(frame);
    EXPECT_EQ(FrameBufferSize, 300000);
    rec->ColorFrame();
    EXPECT_EQ(Pixel(0, 0), (std::array<BYTE, 3>{frame[229440], frame[229441], frame[229442]}));

    // A later, longer frame: only the store's length is taken.
    std::vector<BYTE> longer = PatternFrame(400000);
    // Without the reversal the longer pattern would begin with the same 300000 bytes as the first,
    // and the comparison below would pass even if nothing had been copied.
    std::reverse(longer.begin(), longer.end());
    Deliver(longer);
    EXPECT_EQ(FrameBufferSize, 300000);
    EXPECT_EQ(std::memcmp(FrameBuffer, longer.data(), 300000), 0);
}

// A short frame neither shrinks the store nor clears the rest: the first 100 bytes are replaced
// and the other 230300 still belong to the previous frame.
TEST_F(EngineTest, ShorterLaterFrameReplacesOnlyWhatItHolds)
{
    auto rec = MakeEngine({});
    std::vector<BYTE> first = PatternFrame(kFrameBytes);
    Deliver(first);
    std::vector<BYTE> shorter(100, 0x42);
    Deliver(shorter);
    EXPECT_EQ(FrameBufferSize, kFrameBytes);
    EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + 100, [](BYTE b) { return b == 0x42; }));
    EXPECT_EQ(std::memcmp(FrameBuffer + 100, first.data() + 100, kFrameBytes - 100), 0);
}

TEST_F(EngineTest, ShortStoreLeavesThePixelsItCannotFill)
{
    struct Case {
        std::size_t length;
        bool grey;
    };
    // Lengths around the edges: nothing, less than one pixel, 333 pixels plus one spare byte, and
    // one byte short of a full frame, which gives 76799 pixels and two spare bytes.
    const Case cases[] = {{0, false}, {1, false}, {1000, false}, {230399, false}, {0, true}, {1, true}, {1000, true},
        {230399, true}};
    for (Case c : cases) {
        SCOPED_TRACE("store of " + std::to_string(c.length) + " bytes" + (c.grey ? ", grey" : ""));
        // A new engine for each case, destroyed at the end of the pass. The first frame sets the
        // store length, and the checks count on a white picture, so nothing may carry over from
        // the previous case.
        auto rec = MakeEngine({});
        std::vector<BYTE> frame(c.length, 7);
        Deliver(frame);
        c.grey ? rec->GrayFrame() : rec->ColorFrame();
        // Whole pixels only: a trailing one or two bytes must not be written. For 1000 bytes this
        // is 333, which fills the bottom row and 13 pixels of the row above.
        const std::size_t filled = c.length / 3;
        const std::vector<BYTE> picture = Picture();
        // Picture() lists rows top-down; the store fills from the bottom row:
        // its first `filled` pixels (bottom-up) show the stored bytes, every
        // later one stays white.
        std::size_t pixelsSeen = 0, sevensFilled = 0, whitesAfter = 0;
        // Walks the picture in store order, bottom row first and left to right, so pixelsSeen is
        // also the pixel's index in the store. Every stored byte is 7, so colour and grey give the
        // same expected result.
        for (int r = kHeight - 1; r >= 0; --r) {
            for (int x = 0; x < kWidth; ++x, ++pixelsSeen) {
                const BYTE* p = picture.data() + (std::size_t(r) * kWidth + std::size_t(x)) * 3;
                if (pixelsSeen < filled)
                    sevensFilled += p[0] == 7 && p[1] == 7 && p[2] == 7;
                else
                    whitesAfter += p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF;
            }
        }
        EXPECT_EQ(sevensFilled, filled) << "pixels the store filled";
        EXPECT_EQ(whitesAfter, pixelsSeen - filled) << "pixels the store could not fill, left white";
    }
}

TEST_F(EngineTest, EachConversionRewritesThePictureFromTheStore)
{
    auto rec = MakeEngine({});
    std::vector<BYTE> frame = PatternFrame(kFrameBytes);
    Deliver(frame);
    HDC handle = rec->ColorFrame();
    const std::vector<BYTE> converted = Picture();
    SetTextColor(handle, RGB(0, 0, 255));
    SetBkMode(handle, TRANSPARENT);
    ASSERT_TRUE(TextOutA(handle, 10, 10, "drawn on top", 12));
    // Makes sure the text really changed the picture. Otherwise the final comparison would hold
    // even if the second conversion did nothing.
    ASSERT_NE(Picture(), converted);
    rec->ColorFrame();
    EXPECT_EQ(Picture(), converted);
}

// --- streaming -----------------------------------------------------------

// A window whose handler stops the engine, as the Stop click does.
class StopperWindow {
public:
    static constexpr UINT kStop = WM_APP + 40;
    static constexpr UINT kCount = WM_APP + 41;
    // The handler captures this and uses the engine by reference, so the object must stay where it
    // was built and the engine must outlive it. The tests declare it after the engine, so it is
    // destroyed first.
    explicit StopperWindow(TRec& rec)
        : rec_(rec)
    {
        window_ = win::CreateWindowWithProc("stopper", 0, 0, 0, 1, 1, nullptr, 0,
            [this](HWND, UINT message, WPARAM, LPARAM) -> LRESULT {
                if (message == kStop) {
                    rec_.StopStreaming();
                    ++stops;
                }
                if (message == kCount)
                    ++counted;
                return 0;
            });
    }
    ~StopperWindow() { DestroyWindow(window_); }
    HWND window() const { return window_; }
    int stops = 0;
    int counted = 0;

private:
    TRec& rec_;
    HWND window_ = nullptr;
};

TEST_F(EngineTest, StartStreamingReturnsAfterTheNestedStop)
{
    ScriptedCapture script;
    script.frames = {PatternFrame(kFrameBytes)};
    auto rec = MakeEngine(script);
    rec->Connect(0);
    StopperWindow stopper(*rec);
    ForgetCaptureMessages();
    // Posted, not sent, and before the sequence starts. The message waits in the queue until it is
    // dispatched from inside StartStreaming, so StopStreaming runs nested in the call it ends.
    PostMessageA(stopper.window(), StopperWindow::kStop, 0, 0);
    {
        TestDeadline deadline(10s);
        rec->StartStreaming();
    }
    EXPECT_EQ(stopper.stops, 1);
    EXPECT_FALSE(capture::CaptureSequenceRunning(TRecProbe::CapWnd(*rec)));
    // Stop and abort come after the sequence message although StartStreaming hasn't returned yet
    // when they are sent, because the stop happens within that call.
    EXPECT_EQ(SentMessageNumbers(), (std::vector<UINT>{WM_CAP_SET_CALLBACK_YIELD, WM_CAP_SET_CALLBACK_VIDEOSTREAM,
                                         WM_CAP_SEQUENCE_NOFILE, WM_CAP_STOP, WM_CAP_ABORT}));
}

// Each call handles a single queued message, so the counter goes 1, 2, 3. The fourth call finds
// the queue empty and must still return TRUE without waiting for a message.
TEST_F(EngineTest, YieldCallbackDispatchesOneMessagePerCall)
{
    auto rec = MakeEngine({});
    StopperWindow counter(*rec);
    for (int i = 0; i < 3; ++i)
        PostMessageA(counter.window(), StopperWindow::kCount, 0, 0);
    for (int expected = 1; expected <= 3; ++expected) {
        EXPECT_EQ(YieldCallback(nullptr), TRUE);
        EXPECT_EQ(counter.counted, expected);
    }
    EXPECT_EQ(YieldCallback(nullptr), TRUE);
    EXPECT_EQ(counter.counted, 3);
}

struct RefusalCase {
    const char* name;
    bool refuseYield;
    bool refuseVideo;
    bool refuseSequence;
    std::vector<UINT> expected;
};

class StreamingRefused : public EngineTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each setup step is needed for the next, so the list ends with the refused message, and no stop
// or abort follows it.
TEST_P(StreamingRefused, ReturnsAtOnceWithoutFrames)
{
    ScriptedCapture script;
    script.refuseYieldCallback = GetParam().refuseYield;
    script.refuseVideoCallback = GetParam().refuseVideo;
    script.refuseSequence = GetParam().refuseSequence;
    // A frame is ready in every case, so a sequence that started in spite of the refusal would
    // fill the store. The null FrameBuffer at the end shows that none was delivered.
    script.frames = {PatternFrame(kFrameBytes)};
    auto rec = MakeEngine(script);
    rec->Connect(0);
    ForgetCaptureMessages();
    {
        TestDeadline deadline(5s);
        rec->StartStreaming();
    }
    EXPECT_EQ(SentMessageNumbers(), GetParam().expected);
    EXPECT_EQ(FrameBuffer, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Engine, StreamingRefused,
    ::testing::Values(RefusalCase{"YieldCallback", true, false, false, {WM_CAP_SET_CALLBACK_YIELD}},
        RefusalCase{"VideoCallback", false, true, false, {WM_CAP_SET_CALLBACK_YIELD, WM_CAP_SET_CALLBACK_VIDEOSTREAM}},
        RefusalCase{"Sequence", false, false, true,
            {WM_CAP_SET_CALLBACK_YIELD, WM_CAP_SET_CALLBACK_VIDEOSTREAM, WM_CAP_SEQUENCE_NOFILE}}),
    [](const auto& info) { return std::string(info.param.name); });

// The driver ends the sequence after three frames and nobody calls StopStreaming, so
// StartStreaming must notice the end itself. The store outlives the session and holds the third
// frame, not the first.
TEST_F(EngineTest, SequenceThatEndsByItselfKeepsTheLastFrame)
{
    ScriptedCapture script;
    script.frames = {std::vector<BYTE>(kFrameBytes, 1), std::vector<BYTE>(kFrameBytes, 2),
        std::vector<BYTE>(kFrameBytes, 3)};
    script.endAfterFrames = true;
    auto rec = MakeEngine(script);
    rec->Connect(0);
    {
        TestDeadline deadline(10s);
        rec->StartStreaming();
    }
    // Fatal on purpose: the checks below read through FrameBuffer.
    ASSERT_NE(FrameBuffer, nullptr);
    EXPECT_EQ(FrameBufferSize, kFrameBytes);
    EXPECT_TRUE(std::all_of(FrameBuffer, FrameBuffer + kFrameBytes, [](BYTE b) { return b == 3; }));

    // The next session shows the previous session's last frame until a new
    // one arrives.
    rec->ColorFrame();
    EXPECT_EQ(Pixel(0, 0), (std::array<BYTE, 3>{3, 3, 3}));
}

// StopStreaming doesn't check for a running sequence: it sends stop and abort regardless. The
// frame store stays as it was, so the last picture can still be converted afterwards.
TEST_F(EngineTest, StopWithoutSequenceChangesNothing)
{
    auto rec = MakeEngine({});
    rec->Connect(0);
    std::vector<BYTE> frame = PatternFrame(kFrameBytes);
    Deliver(frame);
    ForgetCaptureMessages();
    rec->StopStreaming();
    EXPECT_EQ(SentMessageNumbers(), (std::vector<UINT>{WM_CAP_STOP, WM_CAP_ABORT}));
    EXPECT_EQ(FrameBufferSize, kFrameBytes);
    EXPECT_EQ(std::memcmp(FrameBuffer, frame.data(), kFrameBytes), 0);
    EXPECT_FALSE(capture::CaptureSequenceRunning(TRecProbe::CapWnd(*rec)));
}

} // namespace
