// Forms.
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

#include <functional>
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
    // ends the application's run (the application sees to that).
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
    friend class TApplication;
    void ApplyFont();
    // Set by the application on its main form: runs once the form is closed.
    std::function<void()> closed_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::map<String, std::function<void(TComponent*)>> bindings_;
    std::map<String, TNotifyEvent> events_;
    TMainMenu* menu_ = nullptr;
    TColor color_ = clBtnFace;
    TFont font_;
};
