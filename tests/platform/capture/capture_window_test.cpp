// The capture window itself: what each capture message answers with the
// scripted driver, the settings it holds, its message log and its life as a
// hidden child of the caller's window.
#include "platform/capture/service/capture_state.h"
#include "tests/platform/capture/capture_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include <cstring>
#include <string>

namespace {

class CaptureWindowTest : public CaptureTest {};

TEST_F(CaptureWindowTest, IsAHiddenChildThatDiesWithItsParent)
{
    UseScriptedCaptureDriver({});
    // WS_VISIBLE is requested on purpose: the window must stay hidden even when the caller's style
    // asks for it to be shown.
    HWND capture = capCreateCaptureWindowA("Capture Window", WS_CHILD | WS_VISIBLE, 0, 0, 320, 240, owner, 0);

    ASSERT_TRUE(IsWindow(capture));
    EXPECT_EQ(GetParent(capture), owner);
    EXPECT_FALSE(IsWindowVisible(capture));
    UpdateWindow(capture);
    EXPECT_FALSE(IsWindowVisible(capture));
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(capture));
    // The stale handle is used deliberately: a message to a destroyed window must answer 0.
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), 0);
}

TEST_F(CaptureWindowTest, NotCreatedUnderADeadParent)
{
    HWND parent = win::CreateWindowWithProc("gone", 0, 0, 0, 10, 10, nullptr, 0, [](HWND, UINT, WPARAM, LPARAM) {
        return LRESULT(0);
    });
    // The parent was a real window until here, so what is tested is a handle that has gone stale
    // rather than a null one.
    DestroyWindow(parent);
    EXPECT_EQ(capCreateCaptureWindowA("Capture Window", WS_CHILD, 0, 0, 320, 240, parent, 0), nullptr);
}

// The modal dialogs that open while `call` runs: each one's name and text
// (a message box's text, or the texts of its labels), closed once read.
std::vector<std::string> DialogsDuring(const std::function<void()>& call)
{
    std::vector<std::string> dialogs;
    // The calling thread is blocked inside `call` while a modal dialog is open, but the dialog's
    // own event loop still delivers this timer. That is how the dialog can be read and closed from
    // the same thread.
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, [&dialogs] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // A tick may come when no dialog is open, or when one is active but not on screen. Such
        // ticks are skipped and the next one, 20 ms later, looks again.
        if (!dialog || !dialog->isVisible())
            return;
        QStringList texts;
        // QMessageBox is a QDialog too, so it has to be tried first; its text is read directly
        // instead of through its inner labels.
        if (auto* box = qobject_cast<QMessageBox*>(dialog))
            texts << box->text();
        else
            for (const QLabel* label : dialog->findChildren<QLabel*>())
                texts << label->text();
        dialogs.push_back((dialog->objectName() + ": " + texts.join(" | ")).toStdString());
        // Closing the dialog lets its event loop end and `call` go on. Without it the test would
        // hang, and the caller sees the dialog as cancelled.
        dialog->reject();
    });
    watch.start();
    call();
    return dialogs;
}

// Written the way DialogsDuring joins its parts: the object name, a colon, then the texts
// separated by " | ". The message box has one text, while the camera choice below has two labels,
// so a change to either wording or to the label order must be made here as well.
constexpr const char* kNoCameraFound
    = "captureSourceDialog: No camera was found. Connect a camera and open this dialog again to choose it.";
constexpr const char* kChooseACamera = "captureSourceDialog: No camera is connected. Choose one to connect it. | Camera:";

// The answers a window gives, by driver and script, and the dialog its
// source dialog message opens (none: the connected driver's own answers).
// The system's cameras are none but for the rows that plug one in.
struct AnswerCase {
    const char* name;
    bool scripted; // else no driver at all
    std::function<void(ScriptedCapture&)> script;
    WPARAM driverIndex;
    // Expected results in the order the test sends the messages. A 0 means the message was refused
    // or its dialog cancelled.
    LRESULT connect, overlayOn, overlayOff, preview, formatDialog, sourceDialog;
    const char* sourceDialogSays = nullptr;
    bool cameraPluggedIn = false;
};

class CaptureAnswerTest : public CaptureTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CaptureAnswerTest, AnswersAsTheDriverAllows)
{
    const AnswerCase& c = GetParam();
    ScriptedCapture script;
    c.script(script);
    if (c.scripted)
        UseScriptedCaptureDriver(script);
    else
        UseNoCaptureDriver();
    // The list is set for every row, so the result does not depend on the cameras of the machine
    // running the test. It is separate from the drivers chosen above: a camera added here changes
    // what the source dialog offers, yet connecting to driver 0 still fails.
    capture::CurrentState().camerasFound = std::vector<std::shared_ptr<CaptureDriver>> {};
    if (c.cameraPluggedIn)
        capture::CurrentState().camerasFound->push_back(std::make_shared<ScriptedCaptureDriver>(ScriptedCapture {}));
    // Created unconnected because the connect message is itself the first answer under test.
    HWND capture = MakeCaptureWindow(false);

    // The connect has to come first, as the expected answers below depend on whether it succeeded.
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, c.driverIndex, 0), c.connect);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_OVERLAY, 1, 0), c.overlayOn);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_OVERLAY, 0, 0), c.overlayOff);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_PREVIEW, 1, 0), c.preview);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOFORMAT, 0, 0), c.formatDialog);
    std::vector<std::string> dialogs
        = DialogsDuring([&] { EXPECT_EQ(SendMessageA(capture, WM_CAP_DLG_VIDEOSOURCE, 0, 0), c.sourceDialog); });
    // Connected, the driver's own dialog answers. Without a connection the
    // source dialog says so, and answers 0 when closed: without cameras a
    // message, with a camera plugged in the choice of one.
    std::vector<std::string> expected;
    if (c.sourceDialogSays)
        expected.push_back(c.sourceDialogSays);
    // Compares the whole list, so a dialog that opens when none is expected fails the case just as
    // a missing one does.
    EXPECT_EQ(dialogs, expected);
}

// Each row changes one thing from "Connected". In "NoSuchDriverIndex" the script would accept
// overlay, but index 1 is past the single scripted driver, so the 0 for overlay can come only from
// the missing connection and not from a driver that declines it.
INSTANTIATE_TEST_SUITE_P(Capture, CaptureAnswerTest,
    ::testing::Values(
        AnswerCase { "Connected", true, [](ScriptedCapture&) {}, 0, TRUE, 0, 0, TRUE, TRUE, TRUE },
        AnswerCase { "OverlayAccepted", true, [](ScriptedCapture& s) { s.overlayAccepted = true; }, 0, TRUE, TRUE,
            TRUE, TRUE, TRUE, TRUE },
        AnswerCase { "DialogsCancelled", true, [](ScriptedCapture& s) { s.dialogsAccept = false; }, 0, TRUE, 0, 0,
            TRUE, 0, 0 },
        AnswerCase { "ConnectionRefused", true, [](ScriptedCapture& s) { s.connects = false; }, 0, 0, 0, 0, 0, 0, 0,
            kNoCameraFound },
        AnswerCase { "NoSuchDriverIndex", true, [](ScriptedCapture& s) { s.overlayAccepted = true; }, 1, 0, 0, 0, 0,
            0, 0, kNoCameraFound },
        AnswerCase { "NoDriver", false, [](ScriptedCapture&) {}, 0, 0, 0, 0, 0, 0, 0, kNoCameraFound },
        AnswerCase { "NoDriverCameraPluggedInSince", false, [](ScriptedCapture&) {}, 0, 0, 0, 0, 0, 0, 0,
            kChooseACamera, true }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CaptureWindowTest, StartsWithTheServiceDefaults)
{
    CAPTUREPARMS d = capture::CaptureServiceDefaults();
    // 66667 microseconds per frame is 1,000,000 / 15, or about 15 frames a second.
    EXPECT_EQ(d.dwRequestMicroSecPerFrame, 66667u);
    EXPECT_EQ(d.fYield, FALSE);
    EXPECT_EQ(d.fAbortLeftMouse, TRUE);
    EXPECT_EQ(d.fAbortRightMouse, TRUE);
    EXPECT_EQ(d.vKeyAbort, VK_ESCAPE);
    EXPECT_EQ(d.dwAudioBufferSize, 0u);
    EXPECT_EQ(d.fLimitEnabled, FALSE);
    EXPECT_EQ(d.wTimeLimit, 0u);
    EXPECT_EQ(d.fCaptureAudio, FALSE);

    UseNoCaptureDriver(); // settings do not need a driver
    HWND capture = MakeCaptureWindow(false);
    CAPTUREPARMS read;
    // Filled with a pattern first, so any field the service fails to write differs from the
    // defaults in the comparison below.
    std::memset(&read, 0xAB, sizeof read);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_GET_SEQUENCE_SETUP, sizeof read, reinterpret_cast<LPARAM>(&read)), TRUE);
    EXPECT_EQ(std::memcmp(&read, &d, sizeof read), 0);
}

TEST_F(CaptureWindowTest, SettingsWrittenAreReadBackWhole)
{
    UseScriptedCaptureDriver({});
    HWND capture = MakeCaptureWindow();
    CAPTUREPARMS wanted = capture::CaptureServiceDefaults();
    wanted.dwRequestMicroSecPerFrame = 33334;
    wanted.fAbortLeftMouse = FALSE;
    wanted.fAbortRightMouse = FALSE;
    wanted.dwAudioBufferSize = 356;
    // AVStreamMaster occupies the final four of the 96 bytes, so a copy that stopped early would
    // lose this value.
    wanted.AVStreamMaster = 7; // the last field: nothing is cut short

    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_SEQUENCE_SETUP, 96, reinterpret_cast<LPARAM>(&wanted)), TRUE);

    CAPTUREPARMS read {};
    SendMessageA(capture, WM_CAP_GET_SEQUENCE_SETUP, 96, reinterpret_cast<LPARAM>(&read));
    EXPECT_EQ(std::memcmp(&read, &wanted, sizeof read), 0);
    // Reads the held record without going through the message, so a set and a get that were wrong
    // in matching ways would still be caught.
    CAPTUREPARMS held = capture::CaptureSettingsOf(capture);
    EXPECT_EQ(std::memcmp(&held, &wanted, sizeof held), 0);
    CAPTUREPARMS other = capture::CaptureSettingsOf(MakeCaptureWindow());
    EXPECT_EQ(other.dwRequestMicroSecPerFrame, 66667u) << "each window has settings of its own";
}

// A caller that gives a size copies that many bytes at most, in either
// direction, and never more than the record holds.
struct SizeCase {
    WPARAM size;
    // The smaller of the size given and the 96 bytes of CAPTUREPARMS.
    std::size_t copied;
};

class SettingsSizeTest : public CaptureTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(SettingsSizeTest, CopiesNoMoreThanTheGivenSize)
{
    UseNoCaptureDriver();
    HWND capture = MakeCaptureWindow(false);
    // Larger than the record, so that a caller's size of 200 is honest and bytes 96 to 199 can
    // show whether the service wrote past the record.
    std::vector<BYTE> buffer(200, 0xAB);
    SendMessageA(capture, WM_CAP_GET_SEQUENCE_SETUP, GetParam().size, reinterpret_cast<LPARAM>(buffer.data()));

    CAPTUREPARMS d = capture::CaptureServiceDefaults();
    EXPECT_EQ(std::memcmp(buffer.data(), &d, GetParam().copied), 0);
    for (std::size_t i = GetParam().copied; i < buffer.size(); ++i)
        ASSERT_EQ(buffer[i], 0xAB) << "byte " << i << " written";

    // The set direction: with size 8, bytes 0 to 7 of the held settings become 0x11 and bytes 8 to
    // 95 keep their defaults. With size 200 all 96 become 0x11 and the rest of the input is
    // ignored.
    std::vector<BYTE> incoming(200, 0x11);
    SendMessageA(capture, WM_CAP_SET_SEQUENCE_SETUP, GetParam().size, reinterpret_cast<LPARAM>(incoming.data()));
    CAPTUREPARMS held = capture::CaptureSettingsOf(capture);
    const auto* bytes = reinterpret_cast<const BYTE*>(&held);
    const auto* defaults = reinterpret_cast<const BYTE*>(&d);
    for (std::size_t i = 0; i < sizeof held; ++i)
        ASSERT_EQ(bytes[i], i < GetParam().copied ? 0x11 : defaults[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Capture, SettingsSizeTest,
    ::testing::Values(SizeCase { 0, 0 }, SizeCase { 8, 8 }, SizeCase { 96, 96 }, SizeCase { 200, 96 }));

TEST_F(CaptureWindowTest, SettingsWithoutARecordAreRefused)
{
    UseNoCaptureDriver();
    HWND capture = MakeCaptureWindow(false);
    // The size is valid here, so the refusal is due to the null record pointer alone.
    EXPECT_EQ(SendMessageA(capture, WM_CAP_GET_SEQUENCE_SETUP, 96, 0), FALSE);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_SEQUENCE_SETUP, 96, 0), FALSE);
    CAPTUREPARMS held = capture::CaptureSettingsOf(capture);
    CAPTUREPARMS d = capture::CaptureServiceDefaults();
    // A refused set must leave the held settings untouched.
    EXPECT_EQ(std::memcmp(&held, &d, sizeof held), 0);
}

TEST_F(CaptureWindowTest, LogRecordsCaptureMessagesInOrderWithTheirResults)
{
    ScriptedCapture script;
    script.overlayAccepted = true;
    UseScriptedCaptureDriver(script);
    // Both windows are made unconnected, because the connect that MakeCaptureWindow would send is
    // a capture message and would add entries to the log.
    HWND capture = MakeCaptureWindow(false);
    HWND second = MakeCaptureWindow(false);
    CAPTUREPARMS settings {};

    SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0);
    SendMessageA(second, WM_CAP_SET_PREVIEW, 1, 0);
    SendMessageA(capture, WM_CAP_GET_SEQUENCE_SETUP, 96, reinterpret_cast<LPARAM>(&settings));
    SendMessageA(capture, WM_PAINT, 0, 0); // not a capture message

    auto log = CaptureMessages();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].window, capture);
    EXPECT_EQ(log[0].message, UINT(WM_CAP_DRIVER_CONNECT));
    EXPECT_EQ(log[0].result, TRUE);
    EXPECT_EQ(log[1].window, second);
    EXPECT_EQ(log[1].message, UINT(WM_CAP_SET_PREVIEW));
    EXPECT_EQ(log[1].wParam, 1u);
    // The second window never connected, so its preview is refused; the refusal is logged with its
    // result, between the two messages of the first window.
    EXPECT_EQ(log[1].result, FALSE);
    EXPECT_EQ(log[2].lParam, reinterpret_cast<LPARAM>(&settings));
    EXPECT_EQ(log[2].wParam, 96u);

    ForgetCaptureMessages();
    EXPECT_TRUE(CaptureMessages().empty());
    SendMessageA(capture, WM_CAP_STOP, 0, 0);
    EXPECT_EQ(CaptureMessageNumbers(), std::vector<UINT> { WM_CAP_STOP });
}

TEST_F(CaptureWindowTest, ReconnectingReplacesTheDriver)
{
    ScriptedCapture script;
    script.overlayAccepted = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    // Empties the driver list after the window has connected, which separates the connection
    // already held from the list that new connections are made from.
    UseNoCaptureDriver();

    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_OVERLAY, 1, 0), TRUE) << "a connection outlives a change of list";
    // The failed attempt also drops the old connection: overlay, accepted just before, is now
    // refused, and there is nothing left to disconnect.
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_CONNECT, 0, 0), FALSE);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_SET_OVERLAY, 1, 0), FALSE);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_DRIVER_DISCONNECT, 0, 0), FALSE);
}

} // namespace
