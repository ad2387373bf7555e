// Virtual-key codes (VK_*, and the digits and capital letters as themselves)
// against the keys Qt reports.
#pragma once

#include "platform/win_messages.h"

namespace win {
// The Qt key (a Qt::Key value) of a virtual-key code whose high bits may hold
// modifier flags; 0 for a code with no key listed here.
int QtKeyOf(UINT virtualKey);
} // namespace win
