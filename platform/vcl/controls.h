// Controls of the toolkit. A control is a thin object over a Qt widget; what
// the user does on it becomes a message posted to the platform's queue, and
// its event handler runs only when that message is dispatched. Windowed
// controls (TWinControl) own a window handle whose procedure is WndProc.
#pragma once

#include "platform/vcl/graphics.h"
#include "platform/win_messages.h"

#include <memory>
#include <vector>

class QWidget;
class TWinControl;

class TControl : public TComponent {
public:
    explicit TControl(TComponent* owner);
    ~TControl() override;
    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetBounds(int left, int top, int width, int height);
    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    TNotifyEvent OnClick;

    // The Qt widget behind the control, for the toolkit and for tests that
    // drive real widgets.
    virtual QWidget* Widget() const = 0;

protected:
    virtual void CaptionChanged() {}
    virtual void BoundsChanged();
    virtual void EnabledChanged();
    virtual void VisibleChanged();
    // Runs a handler; an exception that escapes it is shown by the
    // application object and the program goes on.
    void RunHandler(const TNotifyEvent& handler);

private:
    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    String caption_;
    bool enabled_ = true;
    bool visible_ = true;
};

class TWinControl : public TControl {
public:
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;
    // The window handle, made on first request.
    HWND Handle();
    bool HandleAllocated() const { return handle_ != nullptr; }
    int TabOrder() const { return tabOrder_; }
    void SetTabOrder(int order);
    void SetFocus();
    bool Focused() const;
    // The controls placed on this one.
    int ControlCount() const { return int(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(std::size_t(index)); }
    // The enabled, visible windowed control placed here that comes first in
    // tab order; null when there is none.
    TWinControl* FirstInTabOrder() const;
    // Orders keyboard focus among the windowed controls placed here by their
    // TabOrder.
    void UpdateTabOrder();
    // The widget that the controls placed here go into.
    virtual QWidget* ClientWidget() const { return Widget(); }

protected:
    virtual void CreateHandle();
    // The window procedure. The default runs OnClick for CM_CLICK (the click
    // a button or check box posted) and returns 0 for every message.
    virtual LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Posts a message to this control's window (made if needed).
    void Post(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

private:
    // TControl::SetParent keeps controls_ and the controls' parents in step.
    friend class TControl;
    std::vector<TWinControl*> TabControls() const;
    HWND handle_ = nullptr;
    int tabOrder_ = -1;
    std::vector<TControl*> controls_;
};

// Messages the toolkit posts to its own windows.
inline constexpr UINT CM_CLICK = WM_APP + 1;
