#include "platform/win_messages.h"

void win::RunModalLoop(const std::function<bool()>& done)
{
    MSG msg;
    while (!done()) {
        // Peek rather than GetMessage: `done` may turn true while Qt handles an
        // event (a dialog's OK button), and must be looked at before blocking.
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!done())
                WaitMessage();
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            return;
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
