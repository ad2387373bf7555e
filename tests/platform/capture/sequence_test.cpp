// Capture sequences on the scripted driver: how they start, what they call,
// and every way they end.
#include "platform/capture/service/capture_state.h"
#include "tests/platform/capture/camera_lines.h"
#include "tests/platform/capture/capture_fixture.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>

#include <cstring>

using namespace std::chrono_literals;

namespace {

// Byte i is i * 7 + seed cut to eight bits, so Numbered(3, 1) gives 1, 8, 15. Frames of one length
// made with different seeds differ in every byte, which makes a swapped, shifted or cut frame show
// up in a comparison. Length 0 gives an empty vector.
std::vector<BYTE> Numbered(std::size_t length, BYTE seed)
{
    std::vector<BYTE> bytes(length);
    for (std::size_t i = 0; i < length; ++i)
        bytes[i] = BYTE(i * 7 + seed);
    return bytes;
}

class SequenceTest : public CaptureTest {};

// One way to stop a sequence. The name becomes the end of the test's name, so it has to be unique
// and made only of letters, digits or underscores.
struct StopCase {
    const char* name;
    UINT message;
};

// WithParamInterface adds the parameter to a fixture that is already a gtest Test, which lets
// TEST_P use the same helpers as the plain tests.
class StopMessageTest : public CaptureTest, public ::testing::WithParamInterface<StopCase> {};

// RunSequence blocks, so the stop has to come from inside it: the timed handler is dispatched by
// the yield callback and sends the message from there. The sequence may only return after that
// handler and the callback around it have returned.
TEST_P(StopMessageTest, SequenceReturnsOnlyAfterAStopFromADispatchedHandler)
{
    TestDeadline deadline(10s);
    UseScriptedCaptureDriver({});
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    bool runningInHandler = false;
    int yieldsBeforeStop = 0;
    // A few idle passes first, so that returning early would be seen.
    AfterMs(50, [&] {
        // Both values are taken before the stop is sent. The yield call that dispatches this
        // handler is already in the count, so an equal count afterwards means that no further
        // yield call followed.
        runningInHandler = capture::CaptureSequenceRunning(capture);
        yieldsBeforeStop = Callbacks().yieldCalls;
        SendMessageA(capture, GetParam().message, 0, 0);
    });

    EXPECT_EQ(RunSequence(capture), TRUE);

    EXPECT_TRUE(runningInHandler);
    EXPECT_FALSE(capture::CaptureSequenceRunning(capture));
    EXPECT_EQ(Callbacks().yieldCalls, yieldsBeforeStop) << "the sequence ended once the yield callback returned";
    EXPECT_EQ(Callbacks().yieldWindow, capture);
    auto log = CaptureMessages();
    // Ends the test here on a short log, since size() - 2 would wrap round to a huge index.
    ASSERT_GE(log.size(), 2u);
    // The log follows the order of sending, not of returning: the stop was sent while the sequence
    // message was still being handled, so it stands last although it returned first.
    EXPECT_EQ(log[log.size() - 2].message, UINT(WM_CAP_SEQUENCE_NOFILE));
    EXPECT_EQ(log.back().message, GetParam().message);
    EXPECT_EQ(log.back().result, TRUE);
}

INSTANTIATE_TEST_SUITE_P(Capture, StopMessageTest,
    ::testing::Values(StopCase { "Stop", WM_CAP_STOP }, StopCase { "Abort", WM_CAP_ABORT }),
    [](const auto& info) { return std::string(info.param.name); });

// Five recording actions and then a stop wait before the sequence starts. With one message
// dispatched per yield call they see the counts 1 to 5, and the stop goes out in call 6. A
// callback that emptied the queue in one go would record 1 five times.
TEST_F(SequenceTest, EachYieldCallDispatchesOneWaitingMessage)
{
    TestDeadline deadline(10s);
    UseScriptedCaptureDriver({});
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    std::vector<int> dispatchedAtYield;
    for (int i = 0; i < 5; ++i)
        PostAction([&] { dispatchedAtYield.push_back(Callbacks().yieldCalls); });
    PostAction([&] { SendMessageA(capture, WM_CAP_STOP, 0, 0); });

    RunSequence(capture);

    EXPECT_EQ(dispatchedAtYield, (std::vector<int> { 1, 2, 3, 4, 5 }));
    EXPECT_EQ(Callbacks().yieldCalls, 6);
}

TEST_F(SequenceTest, EndsByItselfAfterItsFramesWithAYieldBeforeEachFrame)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    // Different seeds, so that a frame delivered twice or out of order fails the comparison of
    // bytes.
    script.frames = { Numbered(30, 1), Numbered(30, 2), Numbered(30, 3) };
    script.endAfterFrames = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);

    EXPECT_EQ(RunSequence(capture), TRUE);

    const auto& frames = Callbacks().frames;
    ASSERT_EQ(frames.size(), 3u);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].bytes, script.frames[i]) << "frame " << i;
        // Frame 0 needs at least one yield call before it, frame 2 at least three. It is a lower
        // bound because passes that find no frame may yield as well.
        EXPECT_GE(frames[i].yieldCallsBefore, int(i) + 1) << "frame " << i;
    }
    EXPECT_FALSE(capture::CaptureSequenceRunning(capture));
}

TEST_F(SequenceTest, FramesOfAnyLengthArriveIntact)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    // An empty frame, a single byte, and 230400 with one byte less and one more, to catch buffers
    // that are rounded or kept at a fixed size. The seeds come out as 0, 1, 255, 0 and 1, so the
    // last three frames differ in content as well as in length.
    for (std::size_t length : { 0u, 1u, 230399u, 230400u, 230401u })
        script.frames.push_back(Numbered(length, BYTE(length)));
    script.endAfterFrames = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    std::vector<bool> addressGiven;
    // The address is looked at during the callback, while the header is at hand. The empty frame
    // has to come with a non-null address too.
    Callbacks().onFrame = [&](const VIDEOHDR& h) { addressGiven.push_back(h.lpData != nullptr); };

    RunSequence(capture);

    const auto& frames = Callbacks().frames;
    ASSERT_EQ(frames.size(), script.frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame of " << script.frames[i].size() << " bytes");
        EXPECT_EQ(frames[i].bufferLength, script.frames[i].size());
        EXPECT_EQ(frames[i].bytesUsed, script.frames[i].size());
        EXPECT_EQ(frames[i].bytes, script.frames[i]);
        EXPECT_TRUE(addressGiven[i]);
    }
}

// The recorded frames pile up over both runs: two runs of two frames make four, and index 2 is the
// first frame of the second run. A driver that carried on where it had stopped would fail here.
TEST_F(SequenceTest, EveryRunStartsFromTheFirstScriptedFrame)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    script.frames = { Numbered(9, 1), Numbered(9, 2) };
    script.endAfterFrames = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);

    RunSequence(capture);
    RunSequence(capture);

    ASSERT_EQ(Callbacks().frames.size(), 4u);
    EXPECT_EQ(Callbacks().frames[2].bytes, script.frames[0]);
}

TEST_F(SequenceTest, PacedFramesBlockInBetweenInsteadOfSpinning)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    // Six frames have five gaps of 40 ms between them. Each gap is checked against 30 ms, which
    // leaves 10 ms for timers that are not exact.
    script.frames.assign(6, Numbered(12, 5));
    script.frameIntervalMs = 40;
    script.endAfterFrames = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);

    RunSequence(capture);

    const auto& frames = Callbacks().frames;
    ASSERT_EQ(frames.size(), 6u);
    for (std::size_t i = 1; i < frames.size(); ++i)
        EXPECT_GE(frames[i].timeCaptured, frames[i - 1].timeCaptured + 30) << "frame " << i;
    // 200 ms of waiting: a loop that spun would have called back thousands
    // of times, one that blocks a few times per frame.
    EXPECT_LT(Callbacks().yieldCalls, 60);
}

// One reason for a sequence not to start. script changes the basic script, and the two flags say
// whether the callbacks are installed and whether the window is asked to connect.
struct RefusalCase {
    const char* name;
    std::function<void(ScriptedCapture&)> script;
    bool installCallbacks;
    bool connect;
};

class RefusedSequenceTest : public CaptureTest, public ::testing::WithParamInterface<RefusalCase> {};

// The script holds a frame, so a sequence that started in spite of the refusal would show itself
// by a yield call or a delivered frame. The result FALSE tells a refusal from a sequence that ran
// and ended, which answers TRUE.
TEST_P(RefusedSequenceTest, ReturnsAtOnceWithoutCallingBack)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    script.frames = { Numbered(10, 1) };
    // The case's change has to come before the script is handed to the driver and before the
    // window is made, since some cases alter how the connection itself goes.
    GetParam().script(script);
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow(GetParam().connect);
    if (GetParam().installCallbacks)
        InstallCallbacks(capture);

    EXPECT_EQ(RunSequence(capture), FALSE);

    EXPECT_EQ(Callbacks().yieldCalls, 0);
    EXPECT_TRUE(Callbacks().frames.empty());
    EXPECT_FALSE(capture::CaptureSequenceRunning(capture));
}

// The two flags in each row are installCallbacks and connect, in that order. In
// DriverRefusedConnection the window asks and the driver declines; in NeverConnected the window is
// not asked to connect at all.
INSTANTIATE_TEST_SUITE_P(Capture, RefusedSequenceTest,
    ::testing::Values(
        RefusalCase { "YieldCallbackRefused", [](ScriptedCapture& s) { s.refuseYieldCallback = true; }, true, true },
        RefusalCase { "VideoCallbackRefused", [](ScriptedCapture& s) { s.refuseVideoCallback = true; }, true, true },
        RefusalCase { "SequenceRefused", [](ScriptedCapture& s) { s.refuseSequence = true; }, true, true },
        RefusalCase { "NoCallbacksInstalled", [](ScriptedCapture&) {}, false, true },
        RefusalCase { "DriverRefusedConnection", [](ScriptedCapture& s) { s.connects = false; }, true, true },
        RefusalCase { "NeverConnected", [](ScriptedCapture&) {}, true, false }),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SequenceTest, RefusedCallbackInstallsAnswerZero)
{
    ScriptedCapture script;
    script.refuseYieldCallback = true;
    script.refuseVideoCallback = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();

    InstallCallbacks(capture);

    auto log = CaptureMessages();
    // Making the window logs one message, then InstallCallbacks adds its two, yield before video,
    // so the refused installs are entries 1 and 2.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[1].message, UINT(WM_CAP_SET_CALLBACK_YIELD));
    EXPECT_EQ(log[1].result, 0);
    EXPECT_EQ(log[2].message, UINT(WM_CAP_SET_CALLBACK_VIDEOSTREAM));
    EXPECT_EQ(log[2].result, 0);
}

TEST_F(SequenceTest, SecondSequenceWhileOneRunsIsRefused)
{
    TestDeadline deadline(10s);
    UseScriptedCaptureDriver({});
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    // Neither TRUE nor FALSE, so the check at the end also fails if the nested call never took
    // place.
    LRESULT nested = -1;
    PostAction([&] {
        // This runs inside the outer sequence's yield callback. The refusal must come back at once
        // and leave the outer sequence running, which then ends with TRUE through the stop sent
        // next.
        nested = RunSequence(capture);
        SendMessageA(capture, WM_CAP_STOP, 0, 0);
    });

    EXPECT_EQ(RunSequence(capture), TRUE);
    EXPECT_EQ(nested, FALSE);
}

TEST_F(SequenceTest, StopWithNoSequenceRunningChangesNothing)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    script.frames = { Numbered(4, 1), Numbered(4, 2) };
    script.endAfterFrames = true;
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    CAPTUREPARMS before = capture::CaptureSettingsOf(capture);

    // With nothing to stop both messages answer FALSE, whereas a stop that ends a running sequence
    // answers TRUE.
    EXPECT_EQ(SendMessageA(capture, WM_CAP_STOP, 0, 0), FALSE);
    EXPECT_EQ(SendMessageA(capture, WM_CAP_ABORT, 0, 0), FALSE);

    CAPTUREPARMS after = capture::CaptureSettingsOf(capture);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
    // The stop is not kept for later: the next sequence delivers everything.
    EXPECT_EQ(RunSequence(capture), TRUE);
    EXPECT_EQ(Callbacks().frames.size(), 2u);
}

TEST_F(SequenceTest, TimeLimitEndsTheSequence)
{
    TestDeadline deadline(10s);
    UseScriptedCaptureDriver({});
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    // This is a copy; changes to it have no effect on the window until SetSettings sends them
    // back.
    CAPTUREPARMS settings = capture::CaptureSettingsOf(capture);
    settings.fLimitEnabled = TRUE;
    // The limit is in whole seconds and counts only while fLimitEnabled is set. The script is
    // empty, so the limit is what has to end this sequence.
    settings.wTimeLimit = 1;
    SetSettings(capture, settings);
    auto start = std::chrono::steady_clock::now();

    EXPECT_EQ(RunSequence(capture), TRUE);

    EXPECT_GE(std::chrono::steady_clock::now() - start, 1s);
    // Fewer than 50 calls in one second means a wait of about 20 ms or more per pass on average.
    EXPECT_LT(Callbacks().yieldCalls, 50) << "the loop waited for the limit instead of spinning";
}

TEST_F(SequenceTest, DestroyingTheWindowsFromAHandlerEndsTheSequence)
{
    TestDeadline deadline(10s);
    ScriptedCapture script;
    script.frames.assign(3, Numbered(100, 1));
    UseScriptedCaptureDriver(script);
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    // The owner takes the capture window down with it, while the sequence is still on the stack
    // below this handler. The loop gets control back with its window gone and still has to return
    // TRUE, and asking about the dead handle afterwards must answer FALSE.
    PostAction([&] { DestroyWindow(owner); });

    EXPECT_EQ(RunSequence(capture), TRUE);

    EXPECT_FALSE(IsWindow(capture));
    EXPECT_FALSE(capture::CaptureSequenceRunning(capture));
}

// A driver whose stream ends, with its wake-up, just after the loop last
// asked it and found nothing: as a camera's end of stream arrives from its
// own thread at any moment.
class LateEndConnection : public CaptureConnection {
public:
    // Clears both flags, so that a connection started again goes through the same late end once
    // more.
    bool Start(const CAPTUREPARMS&) override
    {
        foundNothing_ = false;
        ended_ = false;
        return true;
    }
    // There is never a frame; the call only notes that the loop has asked, which arms the end in
    // Ended().
    std::optional<CapturedFrame> NextFrame() override
    {
        foundNothing_ = true;
        return std::nullopt;
    }
    // Start, NextFrame with nothing, Ended: that call sets ended_ and sends the wake-up but still
    // answers false, and the next call answers true. A loop that throws the wake-up away before it
    // blocks would not ask again in time.
    bool Ended() override
    {
        if (ended_)
            return true;
        if (foundNothing_) { // the loop may block next: the end comes now
            ended_ = true;
            win::WakeMessageLoop();
        }
        return false;
    }
    void Stop() override { }
    bool FormatDialog() override { return false; }
    SourceDialogResult SourceDialog() override { return {}; }

private:
    bool foundNothing_ = false;
    bool ended_ = false;
};

class LateEndDriver : public CaptureDriver {
public:
    std::string Name() const override { return "late end"; }
    std::unique_ptr<CaptureConnection> Connect() override { return std::make_unique<LateEndConnection>(); }
};

TEST_F(SequenceTest, AnEndThatComesJustBeforeTheLoopWaitsEndsTheSequence)
{
    TestDeadline deadline(10s);
    // Replaces the whole driver list, and does so before the window is made, so that the window
    // connects to this driver.
    capture::CurrentState().drivers = std::vector<std::shared_ptr<CaptureDriver>> { std::make_shared<LateEndDriver>() };
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    bool stopped = false;
    // A way out after two seconds for a loop that missed the wake-up. RunSequence answers TRUE
    // either way, so only this flag tells the late end from the rescue.
    AfterMs(2000, [&] {
        stopped = true;
        SendMessageA(capture, WM_CAP_STOP, 0, 0);
    });

    EXPECT_EQ(RunSequence(capture), TRUE);

    EXPECT_FALSE(stopped) << "the sequence slept through the end until it was stopped";
}

// Input while a sequence runs: the abort key and mouse buttons the settings
// name end it when the main window gets them, and the service says so once;
// anything else, and any input a dialog or a menu takes, reaches its widget
// and the sequence goes on.
enum class Where {
    MainWindow,  // a field in an ordinary top-level window
    ModalDialog, // a field in an application-modal dialog shown over it
    Dialog,      // a field in a dialog that is not modal
    OpenMenu,    // the main window, while a menu's popup is open
    MenuBar,     // the menu bar, which holds the focus in its keyboard mode
};

// One input and what should come of it. settings edits the window's default settings, and event
// builds a fresh event when the test calls it, because a posted event can be used only once.
struct InputCase {
    const char* name;
    std::function<void(CAPTUREPARMS&)> settings;
    std::function<QEvent*()> event;
    Where where;
    const char* said; // the line that says the sequence was aborted; nullptr when it goes on
};

// Allocated with new because QCoreApplication::postEvent takes ownership and deletes the event
// after delivery.
QEvent* KeyPress(Qt::Key key)
{
    return new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier);
}

QEvent* MousePress(Qt::MouseButton button)
{
    return new QMouseEvent(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), button, button, Qt::NoModifier);
}

// The windows an input case needs, shown; target() gets the event.
class InputScene {
public:
    explicit InputScene(Where where)
        : where_(where)
    {
        bar_ = new QMenuBar(&main_);
        menu_ = bar_->addMenu("Settings");
        menu_->addAction("Format");
        new QLineEdit(&main_);
        // The dialog is a child of main_ too, but has no field yet, so this search can find only
        // the field just made.
        field_ = main_.findChild<QLineEdit*>();
        field_->move(0, 30);
        main_.resize(200, 100);
        main_.show();
        field_->setFocus();
        if (where == Where::ModalDialog || where == Where::Dialog) {
            // Modality has to be set before the dialog is shown; Qt does not apply a change to a
            // window already visible.
            dialog_.setWindowModality(where == Where::ModalDialog ? Qt::ApplicationModal : Qt::NonModal);
            new QLineEdit(&dialog_);
            dialog_.show();
        }
        if (where == Where::OpenMenu)
            menu_->popup(QPoint(0, 20));
        // Lets the windows appear and settle before the sequence starts, so their first events do
        // not mix with the input under test.
        QApplication::processEvents();
    }

    // With OpenMenu the event still goes to the main window's field, the same target as in
    // MainWindow. What differs is the open popup, and that alone must keep the sequence going.
    QObject* target()
    {
        switch (where_) {
        case Where::ModalDialog:
        case Where::Dialog:
            return dialog_.findChild<QLineEdit*>();
        case Where::MenuBar:
            return bar_;
        case Where::MainWindow:
        case Where::OpenMenu:
            break;
        }
        return field_;
    }

private:
    Where where_;
    QWidget main_;
    QMenuBar* bar_ = nullptr;
    QMenu* menu_ = nullptr;
    QLineEdit* field_ = nullptr;
    // Declared after main_ and so destroyed before it. The other way round, main_ would delete
    // this dialog as its child, although it was not made with new.
    QDialog dialog_ { &main_ };
};

constexpr const char* kEscapeSaid
    = "orvika: capture ended by the abort key (Esc); the picture holds still until capture is started again";

class AbortInputTest : public CaptureTest, public ::testing::WithParamInterface<InputCase> {};

// The input and a stop after 300 ms compete to end the sequence. If the input ends it, RunSequence
// returns before the stop's handler runs and endedByInput stays true; otherwise the handler clears
// it and the stop ends the sequence.
TEST_P(AbortInputTest, EndsTheSequenceOnlyWhenTheSettingsSaySoAndTheMainWindowGetsIt)
{
    TestDeadline deadline(10s);
    UseScriptedCaptureDriver({});
    HWND capture = MakeCaptureWindow();
    InstallCallbacks(capture);
    CAPTUREPARMS settings = capture::CaptureSettingsOf(capture);
    GetParam().settings(settings);
    SetSettings(capture, settings);
    InputScene scene(GetParam().where);
    CameraLines lines;
    bool endedByInput = true;
    // Posted from a handler that the running sequence dispatches, so the input is sure to arrive
    // while the sequence is under way.
    PostAction([&] { QCoreApplication::postEvent(scene.target(), GetParam().event()); });
    AfterMs(300, [&] {
        endedByInput = false;
        SendMessageA(capture, WM_CAP_STOP, 0, 0);
    });

    EXPECT_EQ(RunSequence(capture), TRUE);

    EXPECT_EQ(endedByInput, GetParam().said != nullptr);
    // All warnings are joined and compared as one text, so a line said twice fails as well. Where
    // the sequence goes on, there must be no warning at all.
    EXPECT_EQ(lines.Warnings().join('\n').toStdString(), GetParam().said ? GetParam().said : "");
}

// The cases change one thing at a time against EscapeByDefault and the two default clicks: another
// key, a setting switched off, or a different widget that gets the same input. An abort key of 0
// means that no key ends the sequence.
INSTANTIATE_TEST_SUITE_P(Capture, AbortInputTest,
    ::testing::Values(
        InputCase { "EscapeByDefault", [](CAPTUREPARMS&) {}, [] { return KeyPress(Qt::Key_Escape); },
            Where::MainWindow, kEscapeSaid },
        InputCase { "OtherKey", [](CAPTUREPARMS&) {}, [] { return KeyPress(Qt::Key_A); }, Where::MainWindow,
            nullptr },
        InputCase { "NoAbortKey", [](CAPTUREPARMS& p) { p.vKeyAbort = 0; }, [] { return KeyPress(Qt::Key_Escape); },
            Where::MainWindow, nullptr },
        InputCase { "SpaceAsAbortKey", [](CAPTUREPARMS& p) { p.vKeyAbort = VK_SPACE; },
            [] { return KeyPress(Qt::Key_Space); }, Where::MainWindow,
            "orvika: capture ended by the abort key (Space); the picture holds still until capture is started again" },
        InputCase { "EscapeInAModalDialog", [](CAPTUREPARMS&) {}, [] { return KeyPress(Qt::Key_Escape); },
            Where::ModalDialog, nullptr },
        InputCase { "EscapeInADialog", [](CAPTUREPARMS&) {}, [] { return KeyPress(Qt::Key_Escape); }, Where::Dialog,
            nullptr },
        InputCase { "EscapeWhileAMenuIsOpen", [](CAPTUREPARMS&) {}, [] { return KeyPress(Qt::Key_Escape); },
            Where::OpenMenu, nullptr },
        InputCase { "EscapeToTheMenuBar", [](CAPTUREPARMS&) {}, [] { return KeyPress(Qt::Key_Escape); },
            Where::MenuBar, nullptr },
        InputCase { "LeftClickByDefault", [](CAPTUREPARMS&) {}, [] { return MousePress(Qt::LeftButton); },
            Where::MainWindow,
            "orvika: capture ended by the abort mouse button (left); the picture holds still until capture is "
            "started again" },
        InputCase { "LeftClickSwitchedOff", [](CAPTUREPARMS& p) { p.fAbortLeftMouse = FALSE; },
            [] { return MousePress(Qt::LeftButton); }, Where::MainWindow, nullptr },
        InputCase { "LeftClickInAModalDialog", [](CAPTUREPARMS&) {}, [] { return MousePress(Qt::LeftButton); },
            Where::ModalDialog, nullptr },
        InputCase { "RightClickByDefault", [](CAPTUREPARMS&) {}, [] { return MousePress(Qt::RightButton); },
            Where::MainWindow,
            "orvika: capture ended by the abort mouse button (right); the picture holds still until capture is "
            "started again" },
        InputCase { "RightClickSwitchedOff", [](CAPTUREPARMS& p) { p.fAbortRightMouse = FALSE; },
            [] { return MousePress(Qt::RightButton); }, Where::MainWindow, nullptr }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
