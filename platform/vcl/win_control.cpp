// TWinControl: a control with a window handle of the platform, whose
// procedure is the control's WndProc.
#include "platform/vcl/controls.h"

#include <QWidget>

#include <algorithm>
#include <climits>

TWinControl::TWinControl(TComponent* owner)
    : TControl(owner)
{
}

TWinControl::~TWinControl()
{
    // Children are not deleted here, only cut loose, so one that outlives this control keeps no
    // dangling parent.
    for (TControl* control : controls_)
        control->parent_ = nullptr;
    // The window's procedure captures this, so the window must not outlive the control.
    if (handle_ && IsWindow(handle_))
        DestroyWindow(handle_);
}

HWND TWinControl::Handle()
{
    if (!handle_)
        CreateHandle();
    return handle_;
}

void TWinControl::CreateHandle()
{
    // Asking for the parent's handle makes its window first if need be, so one call can create the
    // whole chain of ancestors.
    HWND parent = Parent() ? Parent()->Handle() : nullptr;
    handle_ = win::CreateWindowWithProc(Caption().c_str(), parent ? WS_CHILD : 0, Left(), Top(), Width(), Height(), parent,
        0, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return WndProc(message, wParam, lParam); });
}

LRESULT TWinControl::WndProc(UINT, WPARAM, LPARAM)
{
    return 0;
}

void TWinControl::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Handle() makes the window at the first post; with a null window the message would be queued,
    // then dropped by DispatchMessageA.
    PostMessageA(Handle(), message, wParam, lParam);
}

void TWinControl::SetTabOrder(int order)
{
    tabOrder_ = order;
    if (Parent())
        Parent()->UpdateTabOrder();
}

void TWinControl::SetFocus()
{
    if (auto* widget = Widget())
        widget->setFocus(Qt::OtherFocusReason);
}

bool TWinControl::Focused() const
{
    auto* widget = Widget();
    return widget && widget->hasFocus();
}

// Windowed controls with a tab order, lowest first; the others keep their
// places after them.
std::vector<TWinControl*> TWinControl::TabControls() const
{
    std::vector<TWinControl*> list;
    for (TControl* control : controls_)
        if (auto* windowed = dynamic_cast<TWinControl*>(control); windowed && windowed->Widget())
            list.push_back(windowed);
    std::stable_sort(list.begin(), list.end(), [](TWinControl* a, TWinControl* b) {
        // A negative order sorts as INT_MAX: orders 2, -1, 0 come out as 0, 2, -1. Equal keys stay
        // as they stand in controls_.
        const auto key = [](const TWinControl* c) { return c->TabOrder() < 0 ? INT_MAX : c->TabOrder(); };
        return key(a) < key(b);
    });
    return list;
}

TWinControl* TWinControl::FirstInTabOrder() const
{
    for (TWinControl* control : TabControls())
        if (control->Enabled() && control->Visible())
            return control;
    return nullptr;
}

void TWinControl::UpdateTabOrder()
{
    const std::vector<TWinControl*> list = TabControls();
    // Qt's chain is linked pair by pair, front to back: A, B, C gives A-B, then B-C.
    for (std::size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
}
