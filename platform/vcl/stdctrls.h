// Push buttons and check boxes.
#pragma once

#include "platform/vcl/controls.h"

class TButton : public TWinControl {
public:
    explicit TButton(TComponent* owner);
    ~TButton() override;
    QWidget* Widget() const override;
    // Runs OnClick now, as a click that has been dispatched.
    void Click();

protected:
    void CaptionChanged() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The user's click toggles the state at once; OnClick runs when the posted
// message is dispatched. Setting Checked from code changes the state and
// does not run OnClick.
class TCheckBox : public TWinControl {
public:
    explicit TCheckBox(TComponent* owner);
    ~TCheckBox() override;
    QWidget* Widget() const override;
    bool Checked() const;
    void SetChecked(bool checked);

protected:
    void CaptionChanged() override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
