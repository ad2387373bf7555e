// Forms and the application object.
//
// A form is a top-level window built from a form description: text in the
// form designer's format that names the form's properties and its controls
// with theirs. The derived class binds its members and handlers by name
// (BindComponent, BindEvent), then calls InitializeForm, which creates the
// controls, sets them from the description, stores them in the bound members,
// connects the named events and finally runs OnCreate.
#pragma once

#include "platform/vcl/controls.h"
#include "platform/vcl/menus.h"

#include <map>
#include <memory>

class TForm : public TWinControl {
public:
    explicit TForm(TComponent* owner);
    ~TForm() override;
    QWidget* Widget() const override;
    // The area below the menu bar; control positions are relative to it.
    QWidget* ClientWidget() const override;
    TMainMenu* Menu() const { return menu_; }
    void SetMenu(TMainMenu* menu);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TFont* Font() { return &font_; }
    void Show();
    void Hide();
    // Closes the form: it is hidden, and closing the application's main form
    // ends the application (Application->Terminate()).
    void Close();
    TNotifyEvent OnCreate;
    // Runs when the form is closed (Close, the close box, a termination
    // request), before it is hidden.
    TNotifyEvent OnClose;

protected:
    template <class T>
    void BindComponent(const char* name, T*& field)
    {
        bindings_[name] = [&field](TComponent* c) {
            field = dynamic_cast<T*>(c);
            if (!field)
                throw Exception(String("form description: '") + c->Name() + "' has the wrong class");
        };
    }
    template <class F>
    void BindEvent(const char* name, F* self, void (F::*handler)(TObject*))
    {
        events_[name] = [self, handler](TObject* sender) { (self->*handler)(sender); };
    }
    // Builds the form from its description text; runs OnCreate at the end.
    void InitializeForm(const char* description);
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void CaptionChanged() override;
    // Left, Top, Width and Height are the outer frame, as on the system the
    // program was designed on: the client area is smaller by a 4-pixel border
    // on each side, a 19-pixel caption and the menu bar.
    void BoundsChanged() override;
    void VisibleChanged() override;

private:
    friend class FormLoader;
    void ApplyFont();
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::map<String, std::function<void(TComponent*)>> bindings_;
    std::map<String, TNotifyEvent> events_;
    TMainMenu* menu_ = nullptr;
    TColor color_ = clBtnFace;
    TFont font_;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;
    // Brings up the platform (unless one is up already), the format settings
    // from the locale, and the handling of SIGINT and SIGTERM as a close
    // request to the main form.
    void Initialize(int argc = 0, char** argv = nullptr);
    // Creates a form owned by the application; the first becomes MainForm.
    template <class T>
    void CreateForm(T*& reference)
    {
        reference = new T(this);
        if (!mainForm_)
            mainForm_ = reference;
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
    void SetDesktopName(const char* name);
    std::function<void(const std::exception&)> OnException;
    String Title;

private:
    void RunLoop();
    TForm* mainForm_ = nullptr;
    bool ownsPlatform_ = false;
    bool terminated_ = false;
};

extern TApplication* Application;
