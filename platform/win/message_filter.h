// The window and message-number filter that PeekMessageA and GetMessageA
// take: a null window and a 0..0 range mean any.
#pragma once

#include "platform/win_messages.h"

// Whether a look at the queue takes the message it finds (for a timer: its
// next due time moves on) or leaves it there.
enum class Removal { Keep, Remove };

struct MessageFilter {
    HWND window = nullptr;
    UINT min = 0;
    UINT max = 0;

    bool Matches(HWND target, UINT message) const
    {
        if (window && target != window)
            return false;
        if (min == 0 && max == 0)
            return true;
        return message >= min && message <= max;
    }
};
