/*
 * Fills the caller's RECT, or returns FALSE for a null pointer.
 */
#include "platform/win_gdi.h"

BOOL SetRect(RECT* rect, int left, int top, int right, int bottom)
{
    if (!rect)
        return FALSE;
    *rect = RECT{left, top, right, bottom};
    return TRUE;
}
