// TControl: position, caption and state, mirrored on the control's widget.
#include "platform/vcl/controls.h"

#include "platform/vcl/vcl_internal.h"

#include <QWidget>

#include <algorithm>

namespace {

} // namespace

// Setters store the new value first and then call a virtual hook, and the base hooks for bounds,
// enabled and visible copy the stored value to the widget if Widget() returns one. The control's
// fields are therefore the record, and can be set while there is no widget. SetParent also moves
// the control between the parents' controls_ lists, and the destructor takes it out of the last
// one.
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
        widget->setParent(parent_ ? parent_->ClientWidget() : nullptr);
        widget->setGeometry(left_, top_, width_, height_);
        // Qt hides a widget whose parent changes, so visibility is set again. Without a parent it
        // stays hidden, as it would otherwise open as a window of its own.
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
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    EnabledChanged();
}

void TControl::SetVisible(bool visible)
{
    if (visible == visible_)
        return;
    visible_ = visible;
    VisibleChanged();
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
