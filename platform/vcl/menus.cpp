// The main menu over QMenuBar, QMenu and QAction. A chosen command posts
// WM_COMMAND with the item's command number to a hidden window of the
// platform; dispatching it runs the item's OnClick.
#include "platform/vcl/menus.h"

#include "platform/vcl/vcl_state.h"
#include "platform/vcl/vcl_internal.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <map>

namespace {

std::map<WPARAM, TMenuItem*>& Commands()
{
    return vcl::CurrentState().menus.items;
}

LRESULT CommandWindowProc(HWND, UINT message, WPARAM wParam, LPARAM)
{
    if (message != WM_COMMAND)
        return 0;
    // The item may have gone since the command was posted.
    const auto found = Commands().find(wParam);
    if (found != Commands().end()) {
        TMenuItem* item = found->second;
        vcl::RunGuarded([item] { item->Click(); });
    }
    return 0;
}

HWND CommandWindow()
{
    HWND& window = vcl::CurrentState().menus.window;
    if (!window || !IsWindow(window))
        window = win::CreateWindowWithProc("", 0, 0, 0, 0, 0, nullptr, 0, CommandWindowProc);
    return window;
}

} // namespace

struct TMenuItem::Impl {
    QAction* action = nullptr;
    QMenu* submenu = nullptr;
    QPointer<QMenuBar> bar; // set on a main menu's root item while attached
    bool root = false; // a main menu's root: its items go straight into the bar
    WPARAM command = 0;
};

TMenuItem::TMenuItem(TComponent* owner)
    : TComponent(owner), impl_(std::make_unique<Impl>())
{
    impl_->command = vcl::CurrentState().menus.next++;
    Commands()[impl_->command] = this;
    impl_->action = new QAction;
    const WPARAM command = impl_->command;
    QObject::connect(impl_->action, &QAction::triggered,
        [command] { PostMessageA(CommandWindow(), WM_COMMAND, command, 0); });
}

// Subitems go with their item, as in a menu designer; those freed by their
// owner first have already left items_.
TMenuItem::~TMenuItem()
{
    Commands().erase(impl_->command);
    while (!items_.empty())
        delete items_.back();
    if (parent_)
        std::erase(parent_->items_, this);
    delete impl_->action;
    delete impl_->submenu;
}

void TMenuItem::SetCaption(const String& caption)
{
    caption_ = caption;
    impl_->action->setText(vcl::ToQString(caption));
    if (impl_->submenu)
        impl_->submenu->setTitle(vcl::ToQString(caption));
}

void TMenuItem::Add(TMenuItem* item)
{
    if (!item || item->parent_ == this)
        return;
    if (item->parent_) {
        std::erase(item->parent_->items_, item);
        if (item->parent_->impl_->submenu)
            item->parent_->impl_->submenu->removeAction(item->impl_->action);
        if (item->parent_->impl_->bar)
            item->parent_->impl_->bar->removeAction(item->impl_->action);
    }
    items_.push_back(item);
    item->parent_ = this;
    if (impl_->root) {
        if (impl_->bar)
            impl_->bar->addAction(item->impl_->action);
        return;
    }
    if (!impl_->submenu) {
        impl_->submenu = new QMenu;
        impl_->submenu->setTitle(vcl::ToQString(caption_));
        impl_->action->setMenu(impl_->submenu);
    }
    impl_->submenu->addAction(item->impl_->action);
}

void TMenuItem::Click()
{
    if (OnClick)
        OnClick(this);
}

QAction* TMenuItem::Action() const
{
    return impl_->action;
}

QMenu* TMenuItem::Submenu() const
{
    return impl_->submenu;
}

TMainMenu::TMainMenu(TComponent* owner)
    : TComponent(owner), root_(nullptr)
{
    root_.impl_->root = true;
}

TMainMenu::~TMainMenu()
{
    AttachTo(nullptr);
}

void TMainMenu::AttachTo(QMenuBar* bar)
{
    if (root_.impl_->bar)
        for (TMenuItem* item : root_.items_)
            root_.impl_->bar->removeAction(item->impl_->action);
    root_.impl_->bar = bar;
    if (bar)
        for (TMenuItem* item : root_.items_)
            bar->addAction(item->impl_->action);
}
