// TApplication: start-up, the message loop, termination and the display of
// exceptions that escape handlers.
#include "platform/vcl/application.h"

#include "platform/notify/desktop_notices.h"
#include "platform/win/modal_dialog.h"
#include "platform/win/one_line.h"
#include "platform/platform.h"
#include "platform/vcl/command_line.h"
#include "platform/vcl/vcl_internal.h"

#include <QApplication>
#include <QDirIterator>
#include <QIcon>
#include <QMessageBox>
#include <QWidget>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// The program's one application object, named as the program knows it. It
// is made before main() and never destroyed, so it outlives every platform
// state; it holds no handle of its own, only the forms it was given, which it
// frees before the state goes.
TApplication* Application = new TApplication;

namespace {

// The toolkit's default font, 8 pt at 96 dpi in the default sans-serif face.
constexpr int kDefaultFontPixels = 11;
// How long the program's end waits for a camera still closing, as it waits
// for the disk.
constexpr std::chrono::seconds kCameraCloseBound { 5 };
// How long the program's end waits for the desktop notices' thread, which is
// held only by a session bus that does not answer its connection.
constexpr std::chrono::seconds kNoticesBound { 1 };

// Without a window manager Qt does not activate a newly shown window; the
// program was designed on a system that does, and relies on keyboard focus
// starting on the first control.
void Activate(TForm& form)
{
    QWidget* widget = form.Widget();
    widget->raise();
    widget->activateWindow();
    QApplication::setActiveWindow(widget);
    if (TWinControl* first = form.FirstInTabOrder())
        first->SetFocus();
}

// Qt ends the process with an abort (qFatal) when its platform plugin cannot
// reach a display. Without one the program says so in one line and ends with
// status 1 instead. What Qt says while it comes up is held back until it is
// up, so that the line is all a user sees of a failed start.
class DisplayCheck {
public:
    explicit DisplayCheck(const vcl::CommandLine& line)
        : line_(line)
    {
        instance_ = this;
        previous_ = qInstallMessageHandler(&DisplayCheck::Hold);
    }

    ~DisplayCheck()
    {
        qInstallMessageHandler(previous_);
        instance_ = nullptr;
        for (const Held& m : held_)
            if (previous_)
                previous_(m.type, QMessageLogContext(nullptr, 0, nullptr, m.category.c_str()), m.text);
    }

private:
    // The platforms Qt tries, in its order (Qt 6.4): the -platform given,
    // else QT_QPA_PLATFORM, else Wayland first when the session looks like
    // one (WAYLAND_DISPLAY set, or XDG_SESSION_TYPE=wayland), then X11.
    static QList<QByteArray> PlatformsTried(const vcl::CommandLine& line)
    {
        QByteArray platforms = QByteArray::fromStdString(line.platform);
        if (platforms.isEmpty())
            platforms = qgetenv("QT_QPA_PLATFORM");
        if (platforms.isEmpty()) {
            const bool wayland = qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland";
            platforms = wayland ? "wayland;xcb" : "xcb";
        }
        return platforms.split(';');
    }

    // The display each of those platforms was asked for: a Wayland
    // compositor's socket, the X server (the -display given, else DISPLAY),
    // or, for any other platform, its name.
    static std::string DisplaysNamed(const vcl::CommandLine& line)
    {
        std::string named;
        for (const QByteArray& platform : PlatformsTried(line)) {
            const QByteArray base = platform.split(':').first();
            std::string one;
            if (base.startsWith("wayland")) {
                const QByteArray display = qgetenv("WAYLAND_DISPLAY");
                one = display.isEmpty() ? "(WAYLAND_DISPLAY is not set)" : display.toStdString() + " (Wayland)";
            } else if (base == "xcb") {
                const std::string display = line.display.empty() ? qgetenv("DISPLAY").toStdString() : line.display;
                one = display.empty() ? "(DISPLAY is not set)" : display;
            } else {
                one = "(Qt platform " + base.toStdString() + ")";
            }
            named += (named.empty() ? "" : " or ") + one;
        }
        return named;
    }

    struct Held {
        QtMsgType type;
        std::string category;
        QString text;
    };

    static void Hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        std::lock_guard lock(instance_->mutex_);
        if (type == QtFatalMsg) {
            win::SayLine(instance_->line_.program + ": cannot open the display " + DisplaysNamed(instance_->line_));
            std::_Exit(1);
        }
        instance_->held_.push_back({type, context.category ? context.category : "default", text});
    }

    // Qt's message handler is a plain function pointer, so Hold finds the
    // check here. Set only while Initialize runs (the check lives on its
    // stack) and before any platform state exists to hold it.
    static inline DisplayCheck* instance_ = nullptr;
    const vcl::CommandLine& line_;
    QtMessageHandler previous_ = nullptr;
    std::mutex mutex_;
    std::vector<Held> held_;
};

// --help and --version print on stdout and end the program there, before
// any display is needed; a command line not understood ends it with status 2.
// Output that cannot be written (stdout closed, a full disk) is a failure,
// as for any program whose output is its result.
void AnswerCommandLine(const vcl::CommandLine& line)
{
    using Action = vcl::CommandLine::Action;
    if (line.action == Action::Run)
        return;
    if (line.action == Action::Refuse) {
        win::SayLine(line.program + ": " + line.problem);
        std::exit(2);
    }
    const std::string text = line.action == Action::Help ? vcl::HelpText(line.program) : vcl::VersionText();
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (std::fflush(stdout) != 0 || !written || std::ferror(stdout)) {
        win::SayLine(line.program + ": cannot write to the standard output: " + std::strerror(errno));
        std::exit(1);
    }
    std::exit(0);
}

} // namespace

TApplication::TApplication()
    : TComponent(nullptr)
{
    // The program's application object (Application) shows what escapes a
    // handler, whichever application object is being made.
    vcl::SetEscapedExceptionHandler([](const std::exception& e) { Application->HandleException(e); });
}

TApplication::~TApplication() = default;

void TApplication::Initialize(int argc, char** argv)
{
    // A test brings up a platform of its own before it makes an application
    // object; that platform is the test's to shut down.
    if (!platform::HasState()) {
        const vcl::CommandLine line = vcl::ReadCommandLine(argc, argv);
        AnswerCommandLine(line);
        vcl::IgnoreClosedPipes();
        win::SayQtMessagesAsLines();
        DisplayCheck check(line);
        std::vector<char*> qtArguments;
        for (const std::string& argument : line.qtArguments)
            qtArguments.push_back(const_cast<char*>(argument.c_str()));
        qtArguments.push_back(nullptr);
        platform::Initialize(int(line.qtArguments.size()), qtArguments.data());
        ownsPlatform_ = true;
    }
    vcl::InitFormatSettings();
    QFont font;
    font.setPixelSize(kDefaultFontPixels);
    QApplication::setFont(font);
    if (Title.empty())
        Title = QCoreApplication::applicationName().toStdString();
    vcl::InstallSignalHandling([] {
        if (Application->MainForm())
            PostMessageA(Application->MainForm()->Handle(), WM_CLOSE, 0, 0);
        else
            Application->Terminate();
    });
}

void TApplication::SetDesktopName(const char* name)
{
    const QString id = QString::fromUtf8(name);
    QCoreApplication::setApplicationName(id);
    QGuiApplication::setDesktopFileName(id);
    QIcon compiledIn;
    QDirIterator pictures(QStringLiteral(":/icons"), { id + QStringLiteral("-*.png") }, QDir::Files);
    while (pictures.hasNext())
        compiledIn.addFile(pictures.next());
    QApplication::setWindowIcon(QIcon::fromTheme(id, compiledIn));
    // The program's news goes to the desktop as notifications under its
    // name, capitalised ("Orvika"), with its icon and desktop entry. Tests
    // that bring up a platform of their own send none.
    if (ownsPlatform_) {
        std::string shown = name;
        if (!shown.empty())
            shown[0] = char(std::toupper(static_cast<unsigned char>(shown[0])));
        notify::Start(shown, name);
    }
}

void TApplication::SetMainForm(TForm* form)
{
    mainForm_ = form;
    form->closed_ = [this] { Terminate(); };
}

void TApplication::Run()
{
    if (mainForm_) {
        mainForm_->Show();
        Activate(*mainForm_);
    }
    RunLoop();
    if (!ownsPlatform_)
        return;
    // The forms go first, so their destructors can finish what they hold (an
    // open recording) while the platform still stands; then the platform.
    mainForm_ = nullptr;
    DestroyComponents();
    platform::Shutdown();
    ownsPlatform_ = false;
    // The window is gone and the recording finished. A camera whose close
    // hangs (a wedged USB camera) is given the same few seconds as the disk;
    // after them the program ends here, without running its static
    // destructors under the thread still in that camera's call. The system
    // closes what the camera still held.
    if (!platform::AwaitClosingCameras(kCameraCloseBound)) {
        std::fputs("orvika: the camera did not close within 5 seconds; the program ends without it\n", stderr);
        std::fflush(nullptr);
        std::_Exit(0);
    }
    notify::Stop(kNoticesBound);
}

void TApplication::RunLoop()
{
    MSG msg{};
    while (!terminated_) {
        if (!GetMessageA(&msg, nullptr, 0, 0)) {
            terminated_ = true;
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // Left by the flag: the quit message Terminate posted is ours to take.
    PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
}

void TApplication::Terminate()
{
    terminated_ = true;
    PostQuitMessage(0);
}

void TApplication::HandleException(const std::exception& e)
{
    if (OnException)
        OnException(e);
    else
        ShowException(e);
}

// A modal message box run by the platform's nested loop, so timer ticks and
// other messages go on while it is open.
void TApplication::ShowException(const std::exception& e)
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        win::SayLine(e.what());
        return;
    }
    QMessageBox box(QMessageBox::Critical, vcl::ToQString(Title), QString::fromUtf8(e.what()), QMessageBox::Ok);
    win::RunDialogModally(box);
}
