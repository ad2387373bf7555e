#include "platform/win/message_observer.h"
#include "platform/win/window_table.h"

#include <optional>

namespace {

// The character a key gives with no modifier held; the toolkit posts
// WM_KEYDOWN with the key's virtual-key code, as the original system does.
std::optional<WPARAM> CharacterOfKey(WPARAM key)
{
    constexpr WPARAM kBackspace = 0x08, kTab = 0x09, kReturn = 0x0D;
    if (key == kBackspace || key == kTab || key == kReturn || key == VK_ESCAPE || key == VK_SPACE)
        return key;
    if (key >= '0' && key <= '9')
        return key;
    if (key >= 'A' && key <= 'Z')
        return key - 'A' + 'a';
    return std::nullopt;
}

} // namespace

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    const std::optional<WPARAM> character = CharacterOfKey(msg->wParam);
    if (!character)
        return FALSE;
    return PostMessageA(msg->hwnd, WM_CHAR, *character, msg->lParam);
}

LRESULT DispatchMessageA(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    platform::ObserveMessage(platform::MessageEvent::Dispatched, msg->hwnd, msg->message, msg->wParam, msg->lParam);
    return CallWindowProcedure(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}
