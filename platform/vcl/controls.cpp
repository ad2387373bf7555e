// TControl: position, caption and state, mirrored on the control's widget;
// and TWinControl: a control with a window handle of the platform, whose
// procedure is the control's WndProc. A control's parent and its parent's
// list of controls are kept in step in one place, TControl::SetParent.
#include "platform/vcl/controls.h"

#include "platform/vcl/vcl_internal.h"

#include <QWidget>

#include <algorithm>
#include <climits>
#include <vector>

// Holds a control's state, passes it on to the Qt widget, and gives windowed controls a platform
// window for messages. Setters store first, then call a virtual hook that can copy the stored
// value to the widget. A click takes the other way: Post queues a message for the control's
// window, and its dispatch reaches WndProc, which runs OnClick through RunHandler. Tab order is
// worked out afresh from the TabOrder values whenever it is needed.
TControl::TControl(TComponent* owner)
    : TComponent(owner)
{
}

TControl::~TControl()
{
    if (parent_)
        std::erase(parent_->controls_, this);
}

void TControl::SetParent(TWinControl* parent)
{
    if (parent == parent_)
        return;
    if (parent_)
        std::erase(parent_->controls_, this);
    parent_ = parent;
    if (parent_)
        parent_->controls_.push_back(this);
    if (QWidget* widget = Widget()) {
        // Qt moves a reparented widget to its new parent's origin and hides it, so geometry and
        // visibility are set again afterwards. A control without a parent stays hidden rather than
        // opening as a window of its own.
        widget->setParent(parent_ ? parent_->ClientWidget() : nullptr);
        widget->setGeometry(left_, top_, width_, height_);
        widget->setVisible(visible_ && parent_);
    }
}

void TControl::SetBounds(int left, int top, int width, int height)
{
    if (left == left_ && top == top_ && width == width_ && height == height_)
        return;
    left_ = left;
    top_ = top;
    width_ = width;
    height_ = height;
    BoundsChanged();
}

void TControl::SetCaption(const String& caption)
{
    caption_ = caption;
    CaptionChanged();
}

void TControl::SetEnabled(bool enabled)
{
    vcl::SetProperty(enabled_, enabled, [this] { EnabledChanged(); });
}

void TControl::SetVisible(bool visible)
{
    vcl::SetProperty(visible_, visible, [this] { VisibleChanged(); });
}

void TControl::BoundsChanged()
{
    if (QWidget* widget = Widget())
        widget->setGeometry(left_, top_, width_, height_);
}

void TControl::EnabledChanged()
{
    if (QWidget* widget = Widget())
        widget->setEnabled(enabled_);
}

void TControl::VisibleChanged()
{
    if (QWidget* widget = Widget())
        widget->setVisible(visible_ && parent_);
}

void TControl::RunHandler(const TNotifyEvent& handler)
{
    if (handler)
        vcl::RunGuarded([&] { handler(this); });
}

TWinControl::TWinControl(TComponent* owner)
    : TControl(owner)
{
}

// Controls placed here are detached, not freed: freeing is left to TComponent, whose destructor
// runs after this one and deletes what this control owns.
TWinControl::~TWinControl()
{
    // A copy: each control takes itself out of the list.
    for (TControl* control : std::vector<TControl*>(controls_))
        control->SetParent(nullptr);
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
    // Asking for the parent's handle creates it if needed, so a first request builds the chain of
    // windows from the outermost parent inwards.
    HWND parent = Parent() ? Parent()->Handle() : nullptr;
    // The procedure captures this, so the window must not outlive the control; the destructor
    // destroys it.
    handle_ = win::CreateWindowWithProc(Caption().c_str(), parent ? WS_CHILD : 0, Left(), Top(), Width(), Height(), parent,
        0, [this](HWND, UINT message, WPARAM wParam, LPARAM lParam) { return WndProc(message, wParam, lParam); });
}

LRESULT TWinControl::WndProc(UINT message, WPARAM, LPARAM)
{
    if (message == CM_CLICK)
        RunHandler(OnClick);
    return 0;
}

void TWinControl::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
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
    // Negative orders sort as INT_MAX, and the stable sort keeps equal keys in the order of
    // placement: orders 2, -1, 0, -1 come out as 0, 2, -1, -1.
    std::stable_sort(list.begin(), list.end(), [](TWinControl* a, TWinControl* b) {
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
    // Each call puts the second widget after the first, so the pairs have to run from front to
    // back; with fewer than two controls there is nothing to do.
    const std::vector<TWinControl*> list = TabControls();
    for (std::size_t i = 1; i < list.size(); ++i)
        QWidget::setTabOrder(list[i - 1]->Widget(), list[i]->Widget());
}
