/*
 * Drives a form built from a text description and compares the form's own objects with the Qt
 * widgets behind them. Clicks, keys and menu triggers enter through Qt, wait as messages in the
 * thread's queue, and reach the form's handlers only when a message loop fetches and dispatches
 * them; many tests therefore read a counter both before and after the dispatch. The queue and the
 * global Application pointer outlive a single test, so tests drain the one and put back whatever
 * they changed on the other. RunTest installs an application object of its own to run the whole
 * loop until it ends.
 */
#include "tests/platform/vcl/test_form.h"
#include "platform/vcl/application.h"
#include "platform/win/timer_table.h"

#include "tests/support/deadline.h"
#include "tests/support/gdi_probe.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <memory>

namespace {

using namespace std::chrono_literals;

// A cast from void* adjusts nothing, so the pointer must have been stored as a QWidget*. QWidget
// has two base classes, and a pointer to the second one would come out wrong here.
QWidget* W(void* widget)
{
    return static_cast<QWidget*>(widget);
}

// Dispatches everything waiting, so no message outlives its test.
void DispatchPending()
{
    MSG msg;
    // A null window and the range 0 to 0 match every message of the thread. PeekMessageA, unlike
    // GetMessageA, returns nonzero for WM_QUIT too, so a leftover quit is also removed here
    // instead of ending a later loop.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&msg);
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override { form = std::make_unique<TTestForm>(nullptr); }
    void TearDown() override
    {
        // The form goes before the queue is drained. The other way round, waiting clicks would
        // still run its handlers, and those may refer to locals of a test body that has already
        // returned.
        form.reset();
        DispatchPending();
    }
    std::unique_ptr<TTestForm> form;
};

TEST_F(FormTest, ControlsComeFromTheDescription)
{
    EXPECT_EQ(form->created, 1);
    EXPECT_TRUE(form->boundAtCreate);
    EXPECT_EQ(form->Name(), "TestForm");
    QWidget* window = W(form->Widget());
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Test 測試"));
    EXPECT_FALSE(window->isVisible());

    struct Expected {
        TControl* control;
        QRect geometry;
        const char* caption;
    };
    const Expected controls[] = {
        {form->Box, {8, 0, 100, 50}, ""},
        {form->Go, {8, 100, 81, 25}, "啟動"},
        {form->Quit, {104, 100, 81, 25}, "EXIT"},
        {form->Check, {192, 108, 90, 17}, "Color"},
    };
    for (const Expected& e : controls) {
        QWidget* widget = W(e.control->Widget());
        // In Qt the controls sit in the client widget, not directly in the window, so their
        // geometry counts from the client area's corner. On the form's side their parent is still
        // the form.
        EXPECT_EQ(widget->parentWidget(), W(form->ClientWidget())) << e.control->Name();
        EXPECT_EQ(widget->geometry(), e.geometry) << e.control->Name();
        EXPECT_EQ(e.control->Caption(), e.caption);
        EXPECT_EQ(e.control->Parent(), form.get());
    }
    EXPECT_EQ(static_cast<QPushButton*>(form->Go->Widget())->text(), QString::fromUtf8("啟動"));
    EXPECT_EQ(static_cast<QCheckBox*>(form->Check->Widget())->text(), "Color");
    EXPECT_TRUE(form->Check->Checked());
    EXPECT_FALSE(form->Tick->Enabled());
    EXPECT_EQ(form->Tick->Interval(), 20u);
    EXPECT_FALSE(form->Tick->Running());
    EXPECT_EQ(form->Menu(), form->Menu1);
}

TEST_F(FormTest, OuterFrameSizeLeavesTheClientAreaBelowTheMenuBar)
{
    QWidget* window = W(form->Widget());
    // Qt puts off the layout of a window that has not been shown. Activating it here gives the
    // menu bar and the client area their final geometry before they are measured.
    window->layout()->activate();
    EXPECT_EQ(window->pos(), QPoint(50, 60));
    // The window comes out at 292 by 173. The menu bar takes its height from those 173 rows, and
    // as that height depends on the Qt style it is read from the widget rather than written down.
    EXPECT_EQ(window->size(), QSize(300 - 8, 200 - 8 - 19));
    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_GT(bar->height(), 0);
    const QRect client = W(form->ClientWidget())->geometry();
    EXPECT_EQ(client.top(), bar->height());
    EXPECT_EQ(client.size(), QSize(292, 173 - bar->height()));
}

TEST_F(FormTest, FormColourIsWhatColorToRGBGives)
{
    const COLORREF face = ColorToRGB(clBtnFace);
    const QColor painted = W(form->Widget())->palette().color(QPalette::Window);
    // COLORREF keeps red in its lowest byte, while QColor's packed value keeps blue there.
    // Rebuilding the colour by component avoids comparing the two layouts as plain numbers.
    EXPECT_EQ(RGB(BYTE(painted.red()), BYTE(painted.green()), BYTE(painted.blue())), face);
    EXPECT_TRUE(W(form->Widget())->autoFillBackground());
}

// The form's buttons and check box in the order Tab visits them, from `first`.
std::vector<QWidget*> TabSequence(TTestForm& form, QWidget* first)
{
    const std::vector<QWidget*> ours{W(form.Go->Widget()), W(form.Quit->Widget()), W(form.Check->Widget())};
    std::vector<QWidget*> sequence;
    QWidget* w = first;
    // Qt's focus chain is a ring that also holds widgets other than these three, which are
    // skipped. The test comes at the end because the walk starts on the very widget that stops it;
    // `first` must be in the ring or the loop would not end.
    do {
        if (std::find(ours.begin(), ours.end(), w) != ours.end())
            sequence.push_back(w);
        w = w->nextInFocusChain();
    } while (w != first);
    return sequence;
}

TEST_F(FormTest, TabOrderFollowsTabOrderNotCreationOrder)
{
    QWidget* quit = W(form->Quit->Widget());
    QWidget* go = W(form->Go->Widget());
    QWidget* check = W(form->Check->Widget());
    EXPECT_EQ(form->FirstInTabOrder(), form->Quit);
    EXPECT_EQ(TabSequence(*form, quit), (std::vector<QWidget*>{quit, go, check}));
    // The larger number moves Quit from the front to the back, and the Qt chain has to follow:
    // quit, go, check becomes go, check, quit. The second walk starts at Go because a ring shows
    // its order only relative to a starting point.
    form->Quit->SetTabOrder(5);
    EXPECT_EQ(form->FirstInTabOrder(), form->Go);
    EXPECT_EQ(TabSequence(*form, go), (std::vector<QWidget*>{go, check, quit}));
}

// What the user may do to a button: each becomes a posted CM_CLICK.
struct ButtonAction {
    const char* name;
    void (*press)(QPushButton*);
};

void SendMouseClick(QPushButton* b)
{
    // The point lies inside the 81 by 25 button. Qt counts a click only if the release also
    // happens over the button, so both events use it.
    const QPointF at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, b->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    // Qt reports the buttons still held after the event, so the release names the left button as
    // its cause but passes an empty set of pressed buttons.
    QMouseEvent release(QEvent::MouseButtonRelease, at, b->mapToGlobal(at), Qt::LeftButton, {}, {});
    QApplication::sendEvent(b, &press);
    QApplication::sendEvent(b, &release);
}

void SendSpaceKey(QPushButton* b)
{
    // A push button goes down on the space press and clicks on the release, so both events are
    // needed. sendEvent delivers at once and takes no ownership, which allows events on the stack.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Space, {}, " ");
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Space, {}, " ");
    QApplication::sendEvent(b, &press);
    QApplication::sendEvent(b, &release);
}

TEST_F(FormTest, ButtonClickRunsItsHandlerOnlyWhenDispatched)
{
    const ButtonAction actions[] = {
        {"click()", [](QPushButton* b) { b->click(); }},
        {"mouse", SendMouseClick},
        {"space key", SendSpaceKey},
    };
    form->Show();
    for (const ButtonAction& action : actions) {
        // The counter runs on through the three actions, from 0 to 3, so each round measures
        // against its own starting value.
        const int before = form->goClicks;
        action.press(static_cast<QPushButton*>(form->Go->Widget()));
        EXPECT_EQ(form->goClicks, before) << action.name << ": ran inside Qt's event handling";
        MSG msg{};
        // Without a message the checks below would look at an empty MSG, so a failure here ends
        // the test.
        ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) << action.name;
        EXPECT_EQ(msg.hwnd, form->Go->Handle());
        EXPECT_EQ(msg.message, CM_CLICK);
        EXPECT_EQ(form->goClicks, before) << action.name << ": ran before dispatch";
        DispatchMessageA(&msg);
        EXPECT_EQ(form->goClicks, before + 1) << action.name;
        // PM_NOREMOVE only looks. An extra message found here would otherwise be taken for the
        // next action's click.
        EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) << action.name << ": one message per click";
    }
}

TEST_F(FormTest, ClickOnADeletedFormIsDropped)
{
    static_cast<QPushButton*>(form->Go->Widget())->click();
    // The click is still queued for Go's window when that window is destroyed. TearDown resets the
    // pointer again, which does nothing once it is empty.
    form.reset();
    DispatchPending(); // must neither crash nor reach the freed form
    SUCCEED();
}

TEST_F(FormTest, CheckBoxTogglesAtOnceAndRunsItsHandlerOnDispatch)
{
    auto* box = static_cast<QCheckBox*>(form->Check->Widget());
    // The box starts checked, so the first click clears it and the second sets it again. The
    // handler records the state it sees, which must be the new one: false after the first
    // dispatch, true after the second.
    box->click();
    EXPECT_FALSE(form->Check->Checked());
    EXPECT_EQ(form->checkClicks, 0);
    DispatchPending();
    EXPECT_EQ(form->checkClicks, 1);
    EXPECT_FALSE(form->checkedAtClick);
    box->click();
    DispatchPending();
    EXPECT_EQ(form->checkClicks, 2);
    EXPECT_TRUE(form->checkedAtClick);
}

TEST_F(FormTest, SettingCheckedFromCodeRunsNoHandler)
{
    // The box starts checked, so this is a real change; setting the value it already had would
    // prove nothing about handlers.
    form->Check->SetChecked(false);
    EXPECT_FALSE(form->Check->Checked());
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(form->checkClicks, 0);
}

TEST_F(FormTest, MenuCommandRunsItsHandlerOnDispatch)
{
    auto* bar = W(form->Widget())->findChild<QMenuBar*>();
    ASSERT_EQ(bar->actions().size(), 1);
    EXPECT_EQ(bar->actions()[0]->text(), QString::fromUtf8("設定"));
    QMenu* submenu = form->Settings->Submenu();
    EXPECT_EQ(bar->actions()[0]->menu(), submenu);
    ASSERT_EQ(submenu->actions().size(), 1);
    QAction* command = form->Format->Action();
    // Both sides must hold the same QAction object, not just equal text. Triggering the form's
    // action below is then the same as choosing the entry in the menu.
    EXPECT_EQ(submenu->actions()[0], command);
    EXPECT_EQ(command->text(), QString::fromUtf8("視訊格式"));
    command->trigger();
    EXPECT_EQ(form->formatClicks, 0);
    MSG msg{};
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(form->formatClicks, 0);
    DispatchMessageA(&msg);
    EXPECT_EQ(form->formatClicks, 1);
}

TEST_F(FormTest, TimerTicksThroughGetMessageAndGoesOnAfterAnException)
{
    TestDeadline deadline(10s);
    std::vector<std::string> shown;
    Application->OnException = [&shown](const std::exception& e) { shown.push_back(e.what()); };
    // One of the three ticks throws. The timer must survive that, or the loop below would never
    // reach its third tick.
    form->onTick = [this] {
        if (form->ticks == 1)
            throw Exception("tick failed");
    };
    form->Tick->SetEnabled(true);
    EXPECT_TRUE(form->Tick->Running());
    EXPECT_EQ(form->ticks, 0);
    MSG msg{};
    int timerMessages = 0;
    // The tick count is tested first, so the loop does not go back to wait for a fourth message.
    // GetMessageA blocks on an empty queue, which is why a deadline guards this test.
    while (form->ticks < 3 && GetMessageA(&msg, nullptr, 0, 0)) {
        // Adds 1 for a timer message that is not addressed to the form's window. Three ticks must
        // give exactly three, so the timer does not borrow the form's handle.
        timerMessages += msg.message == WM_TIMER && msg.hwnd != form->Handle();
        DispatchMessageA(&msg);
    }
    // The hook refers to the local `shown` and Application outlives this test, so it has to be
    // cleared before the function returns.
    Application->OnException = nullptr;
    EXPECT_EQ(form->ticks, 3);
    EXPECT_EQ(timerMessages, 3);
    EXPECT_EQ(shown, std::vector<std::string>{"tick failed"});
    form->Tick->SetEnabled(false);
    EXPECT_FALSE(form->Tick->Running());
}

TEST_F(FormTest, RefusedTimerRaisesOutOfResources)
{
    // SetLimit returns the old limit, which is kept for restoring: the timer table is shared by
    // the whole process, and a limit of 0 left behind would refuse timers to later tests as well.
    const int previous = win::Timers().SetLimit(0);
    try {
        form->Tick->SetEnabled(true);
        ADD_FAILURE() << "no exception";
    } catch (const EOutOfResources& e) {
        EXPECT_STREQ(e.what(), "Not enough timers available");
    }
    win::Timers().SetLimit(previous);
    EXPECT_FALSE(form->Tick->Running());
    // Off and on again once the platform has timers to give.
    form->Tick->SetEnabled(false);
    form->Tick->SetEnabled(true);
    EXPECT_TRUE(form->Tick->Running());
}

TEST_F(FormTest, ExceptionInAHandlerReachesOnExceptionAndTheNextMessageIsDispatched)
{
    std::vector<std::string> shown;
    Application->OnException = [&shown](const std::exception& e) { shown.push_back(e.what()); };
    form->onGo = [] { throw Exception("boom"); };
    // Both clicks are queued before either handler runs. The first one throws during its dispatch,
    // so quitClicks can reach 1 only if the exception is caught inside the dispatch and the
    // draining loop carries on.
    static_cast<QPushButton*>(form->Go->Widget())->click();
    static_cast<QPushButton*>(form->Quit->Widget())->click();
    DispatchPending();
    Application->OnException = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>{"boom"});
    EXPECT_EQ(form->goClicks, 1);
    EXPECT_EQ(form->quitClicks, 1);
}

// A form whose OnCreate throws.
struct ThrowingForm : TForm {
    ThrowingForm() : TForm(nullptr)
    {
        // The description refers to the handler by the name Create, so the name has to be bound
        // before InitializeForm reads the text.
        BindEvent("Create", this, &ThrowingForm::Create);
        InitializeForm("object F: TForm\n Caption = 'x'\n OnCreate = Create\nend\n");
    }
    void Create(TObject*) { throw Exception("create failed"); }
};

TEST(FormCreateTest, ExceptionInOnCreateIsShownAndTheFormIsBuilt)
{
    std::vector<std::string> shown;
    // OnCreate runs while the constructor is still working, so the hook must be in place before
    // the form is made.
    Application->OnException = [&shown](const std::exception& e) { shown.push_back(e.what()); };
    auto made = std::make_unique<ThrowingForm>();
    Application->OnException = nullptr;
    EXPECT_EQ(shown, std::vector<std::string>{"create failed"});
    EXPECT_EQ(made->Caption(), "x");
}

TEST_F(FormTest, PaintBoxShowsWhatIsDrawnOnItsCanvas)
{
    TBitmap picture;
    picture.SetHeight(20);
    picture.SetWidth(30);
    picture.SetPixelFormat(pf24bit);
    for (int y = 0; y < 20; ++y) {
        auto* row = static_cast<BYTE*>(picture.ScanLine(y));
        for (int x = 0; x < 30; ++x) {
            // Pixels lie in memory as blue, green, red. The last row has y = 19, which gives blue
            // 190 and still fits a byte.
            row[x * 3] = BYTE(y * 10); // blue grows downwards
            row[x * 3 + 1] = 0;
            row[x * 3 + 2] = 200;
        }
    }
    form->Box->Canvas()->Draw(0, 0, &picture);
    // grab() renders the widget into a pixmap without needing it on screen, so the form stays
    // hidden here.
    const QImage shown = W(form->Box->Widget())->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(100, 50));
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(200, 0, 0));
    // The picture's last pixel: blue 19 * 10 = 190 and red 200. The points checked below, (30, 0)
    // and (0, 20), are the first ones past its right and lower edges.
    EXPECT_EQ(shown.pixelColor(29, 19), QColor(200, 0, 190));
    const COLORREF face = ColorToRGB(clBtnFace);
    const QColor background(GetRValue(face), GetGValue(face), GetBValue(face));
    EXPECT_EQ(shown.pixelColor(30, 0), background);
    EXPECT_EQ(shown.pixelColor(99, 49), background);
    EXPECT_EQ(shown.pixelColor(0, 20), background);
}

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        // Returning false passes the event on, so the widget still paints while it is being
        // counted.
        return false;
    }
};

TEST_F(FormTest, DrawingOnThePaintBoxSchedulesARepaint)
{
    TestDeadline deadline(10s);
    form->Show();
    // Lets the paints caused by Show happen before the counter is attached, so that they are not
    // taken for the effect of Draw.
    QApplication::processEvents();
    PaintCounter counter;
    W(form->Box->Widget())->installEventFilter(&counter);
    TBitmap picture;
    picture.SetHeight(10);
    picture.SetWidth(10);
    picture.SetPixelFormat(pf24bit);
    form->Box->Canvas()->Draw(0, 0, &picture);
    // Any peek lets Qt paint: no paint handler of the program is involved.
    MSG msg;
    // Each peek gives Qt a turn, and the repaint need not come in the first one. The limit of 20
    // makes a missing repaint a failed check instead of an endless loop.
    for (int i = 0; i < 20 && counter.paints == 0; ++i)
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_GE(counter.paints, 1);
}

TEST_F(FormTest, PaintBoxSurfaceFollowsItsSize)
{
    HBITMAP surface = form->Box->Surface();
    DIBSECTION ds{};
    // GetObjectA fills a whole DIBSECTION only for a bitmap made as a DIB section; for others it
    // returns a smaller size. The returned size therefore proves the kind of bitmap.
    ASSERT_EQ(GetObjectA(surface, sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biWidth, 100);
    EXPECT_EQ(ds.dsBmih.biHeight, 50);
    // Gives the canvas a context on the old surface before the resize. The last check can then
    // show that an existing context moves over to the new surface.
    form->Box->Canvas()->Handle();
    form->Box->SetBounds(8, 0, 120, 60);
    ASSERT_EQ(GetObjectA(form->Box->Surface(), sizeof ds, &ds), int(sizeof ds));
    EXPECT_EQ(ds.dsBmih.biWidth, 120);
    EXPECT_EQ(gdi::GetCurrentObjectBitmap(form->Box->Canvas()->Handle()), form->Box->Surface());
}

TEST(FormLifetime, NoGdiObjectOrWindowOutlivesTheForm)
{
    const int objects = gdi::LiveGdiObjectCount();
    HWND handle = nullptr;
    {
        TTestForm form(nullptr);
        handle = form.Handle();
        // Text and a running timer make the form create what it needs for them, so the count after
        // the block covers more than an idle form.
        form.Box->Canvas()->TextOut(0, 0, "x");
        form.Tick->SetEnabled(true);
        EXPECT_TRUE(IsWindow(form.Go->Handle()));
    }
    EXPECT_FALSE(IsWindow(handle));
    EXPECT_EQ(gdi::LiveGdiObjectCount(), objects);
    DispatchPending();
}

// Runs the application loop on a test's own application object.
class RunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved_ = Application;
        Application = &app;
        app.Initialize();
        app.CreateForm(form);
    }
    void TearDown() override
    {
        // The global pointer moves off `app` first. The application owns the form, so
        // DestroyComponents deletes it and `form` must not be used afterwards; the drain then
        // meets only messages for windows that are gone.
        Application = saved_;
        app.DestroyComponents();
        DispatchPending();
    }
    TApplication app;
    TTestForm* form = nullptr;

private:
    TApplication* saved_ = nullptr;
};

TEST_F(RunTest, FirstFormIsTheMainForm)
{
    EXPECT_EQ(app.MainForm(), form);
    EXPECT_EQ(form->Owner(), &app);
    TTestForm* second = nullptr;
    app.CreateForm(second);
    EXPECT_EQ(app.MainForm(), form);
}

TEST_F(RunTest, MainFormIsActiveWithFocusOnTheFirstControlInTabOrder)
{
    TestDeadline deadline(10s);
    bool active = false, focused = false;
    // Focus and activation are recorded inside the handler, because once Close has hidden the
    // window and Run has returned there is nothing left to observe. The click queued below runs it
    // from within the loop.
    form->onQuit = [&] {
        active = QApplication::activeWindow() == W(form->Widget());
        focused = form->Quit->Focused();
        form->Close();
    };
    static_cast<QPushButton*>(form->Quit->Widget())->click();
    app.Run();
    EXPECT_TRUE(active);
    EXPECT_TRUE(focused);
}

// The ways a user or the system can end the program, asked for from inside
// the running loop (a handler of a posted click).
struct Ending {
    const char* name;
    void (*request)(TTestForm&);
};

TEST_F(RunTest, ClosingTheMainFormEndsRun)
{
    const Ending endings[] = {
        {"EXIT handler", [](TTestForm& f) { f.Close(); }},
        {"close box", [](TTestForm& f) { W(f.Widget())->close(); }},
        {"SIGTERM", [](TTestForm&) { std::raise(SIGTERM); }},
        {"SIGINT", [](TTestForm&) { std::raise(SIGINT); }},
    };
    for (const Ending& ending : endings) {
        TestDeadline deadline(10s);
        TTestForm* f = nullptr;
        // Each ending gets a new application, so no flag set by the previous one can make Run
        // return early.
        TApplication fresh;
        Application = &fresh;
        fresh.CreateForm(f);
        f->onGo = [f, &ending] { ending.request(*f); };
        static_cast<QPushButton*>(f->Go->Widget())->click();
        fresh.Run();
        // The form can still be read after Run: closing hides it, and `fresh` owns it until the
        // end of this round.
        EXPECT_TRUE(fresh.Terminated()) << ending.name;
        EXPECT_EQ(f->closed, 1) << ending.name;
        EXPECT_FALSE(W(f->Widget())->isVisible()) << ending.name;
        MSG left{};
        // A quit message left in the queue would end the next round's loop at once and hide a
        // broken ending.
        EXPECT_FALSE(PeekMessageA(&left, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE)) << ending.name << ": quit left over";
        // `fresh` is destroyed at the end of this block, so the global pointer has to leave it
        // first.
        Application = &app;
    }
}

TEST_F(RunTest, TerminateFromANestedLoopStillEndsRun)
{
    TestDeadline deadline(10s);
    form->onGo = [this] {
        form->Close();
        // A nested loop takes the quit message; the flag still ends Run.
        MSG msg;
        // This loop does not stop at WM_QUIT, since PeekMessageA returns nonzero for it. Nothing
        // is then left to wake the outer loop, which would wait in vain without the flag.
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
    };
    static_cast<QPushButton*>(form->Go->Widget())->click();
    app.Run();
    EXPECT_TRUE(app.Terminated());
}

} // namespace

namespace {

TEST(ShowExceptionTest, MessageBoxIsModalAndMessagesGoOnWhileItIsOpen)
{
    TestDeadline deadline(10s);
    TTestForm form(nullptr);
    QString text;
    bool modal = false;
    // Each tick looks for the box; the second one answers it, so the first
    // tick ran while the box was open.
    form.onTick = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        text = box->text();
        modal = box->isModal();
        // The test is `>=` rather than `==`, so that if the second tick comes before the box is
        // up, a later one still closes it.
        if (form.ticks >= 2)
            box->accept();
    };
    form.Tick->SetEnabled(true);
    // ShowException returns only once the box is closed, and only a tick closes it, so the timer
    // has to be running already.
    Application->ShowException(Exception("Not enough timers available"));
    // `text` and `modal` are declared after the form and die before it, while its handler still
    // refers to them. The ticks must stop before that point.
    form.Tick->SetEnabled(false);
    EXPECT_EQ(text, "Not enough timers available");
    EXPECT_TRUE(modal);
    EXPECT_GE(form.ticks, 2);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    DispatchPending();
}

} // namespace
