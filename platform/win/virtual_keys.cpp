#include "platform/win/virtual_keys.h"

#include <Qt>

// The virtual-key codes of digits and letters equal their Qt keys; the other
// keys listed are those an abort key can sensibly be.
int win::QtKeyOf(UINT virtualKey)
{
    UINT key = virtualKey & 0xFF; // the high bits hold modifier flags
    if ((key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z'))
        return int(key);
    switch (key) {
    case VK_ESCAPE:
        return Qt::Key_Escape;
    case VK_SPACE:
        return Qt::Key_Space;
    case VK_RETURN:
        return Qt::Key_Return;
    case VK_BACK:
        return Qt::Key_Backspace;
    case VK_TAB:
        return Qt::Key_Tab;
    default:
        return 0;
    }
}
