// What the toolkit keeps between calls: the menu commands, the clock Now()
// reads and the locale's format settings. The platform's composition root
// makes and destroys it.
#pragma once

#include "platform/vcl/sysutils.h"
#include "platform/win_messages.h"

#include <functional>
#include <map>

class TMenuItem;

namespace vcl {

// The menu commands: a chosen item posts WM_COMMAND with its number to one
// hidden window, whose procedure looks the item up here.
struct MenuCommands {
    std::map<WPARAM, TMenuItem*> items;
    HWND window = nullptr;
    WPARAM next = 100;
};

struct State {
    MenuCommands menus;
    // Where Now() reads the time; empty for the system clock. Tests set it,
    // and so could a program that plays back a recording's times.
    std::function<TDateTime()> clock;
    // Filled from the C library's locale by InitFormatSettings.
    TFormatSettings formatSettings;
};

// The live platform's; using it without one ends the process with a sentence
// saying so.
State& CurrentState();

} // namespace vcl
