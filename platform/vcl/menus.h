// The main menu and its items. Choosing an item posts a message; OnClick runs
// when it is dispatched.
#pragma once

#include "platform/vcl/controls.h"

#include <vector>

class QAction;
class QMenu;
class QMenuBar;

class TMenuItem : public TComponent {
public:
    explicit TMenuItem(TComponent* owner);
    ~TMenuItem() override;
    const String& Caption() const { return caption_; }
    void SetCaption(const String& caption);
    void Add(TMenuItem* item);
    int Count() const { return int(items_.size()); }
    TMenuItem* Items(int index) const { return items_.at(std::size_t(index)); }
    TMenuItem* Parent() const { return parent_; }
    // Runs OnClick now, as a dispatched menu command.
    void Click();
    TNotifyEvent OnClick;
    // The item's action in its menu; an item with subitems also has a submenu
    // (null until the first subitem is added).
    QAction* Action() const;
    QMenu* Submenu() const;

private:
    friend class TMainMenu;
    struct Impl;
    std::unique_ptr<Impl> impl_;
    String caption_;
    TMenuItem* parent_ = nullptr;
    std::vector<TMenuItem*> items_;
};

class TMainMenu : public TComponent {
public:
    explicit TMainMenu(TComponent* owner);
    ~TMainMenu() override;
    TMenuItem* Items() { return &root_; }
    // Shows the top-level items in a form's menu bar, null to detach.
    void AttachTo(QMenuBar* bar);

private:
    TMenuItem root_;
};
