// The application object: it brings the platform up, owns the forms, runs
// the message loop, ends the run when its main form is closed, and shows the
// exceptions that escape handlers. It knows its forms; a form knows nothing
// of it.
#pragma once

#include "platform/vcl/forms.h"

#include <exception>
#include <functional>

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    // Reads the command line (vcl/command_line.h: --help and --version end
    // the program here, without a display; a command line not understood ends
    // it with status 2), brings up the platform with Qt's own options (unless
    // one is up already), the format settings from the locale, and the
    // handling of SIGINT and SIGTERM as a close request to the main form.
    void Initialize(int argc = 0, char** argv = nullptr);
    // Creates a form owned by the application; the first becomes MainForm,
    // and closing it ends the run.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = new T(this);
        if (!mainForm_)
            SetMainForm(reference);
    }
    TForm* MainForm() const { return mainForm_; }
    // Shows the main form (active, focus on its first control in tab order),
    // then gets and dispatches messages until a quit message or Terminate.
    // Then, when Initialize brought the platform up, frees the application
    // object's forms and shuts the platform down.
    void Run();
    // Posts the quit message and marks the application as terminated, so the
    // loop ends even if a nested loop took the quit message.
    void Terminate();
    bool Terminated() const { return terminated_; }
    // Shows an exception that escaped a handler: in a message box, or through
    // OnException when set (tests).
    void HandleException(const std::exception& e);
    void ShowException(const std::exception& e);
    // Names the program to the desktop, after Initialize and before the first
    // form: the application name (the class in X11's WM_CLASS, which a desktop
    // entry's StartupWMClass matches), the desktop entry "<name>.desktop" (the
    // app id on Wayland) and the window icon, "<name>" from the icon theme or
    // else the ":/icons/<name>-<size>.png" pictures compiled into the program.
    // When Initialize brought the platform up, the program's news goes to the
    // desktop's notifications under that name from then on, until Run ends.
    void SetDesktopName(const char* name);
    std::function<void(const std::exception&)> OnException;
    String Title;

private:
    void SetMainForm(TForm* form);
    void RunLoop();
    TForm* mainForm_ = nullptr;
    bool ownsPlatform_ = false;
    bool terminated_ = false;
};

extern TApplication* Application;
