// The paint box (a drawing area without a window of its own) and the timer.
#pragma once

#include "platform/vcl/controls.h"

// What is drawn on the paint box's canvas reaches the screen at once: the box
// keeps a surface of its size, filled with the parent's colour, which Qt
// shows.
class TPaintBox : public TControl {
public:
    explicit TPaintBox(TComponent* owner);
    ~TPaintBox() override;
    QWidget* Widget() const override;
    TCanvas* Canvas();
    // The kept surface: the bitmap the box shows, made at its size on first
    // need. A program may read what was drawn from it (GetObjectA, BitBlt).
    HBITMAP Surface() const;

protected:
    void BoundsChanged() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Runs OnTimer every Interval milliseconds while Enabled, once OnTimer is set
// (a form description sets it before the timer starts). Enabling a timer the
// platform refuses raises EOutOfResources("Not enough timers available").
class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    unsigned Interval() const { return interval_; }
    void SetInterval(unsigned ms);
    TNotifyEvent OnTimer;
    // Whether a platform timer is running for it now.
    bool Running() const { return timerId_ != 0; }
    // Starts the timer once the form description has set OnTimer.
    void Loaded() override;

private:
    void UpdateTimer();
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    bool enabled_ = true;
    unsigned interval_ = 1000;
    HWND window_ = nullptr;
    UINT_PTR timerId_ = 0;
};
