/*
 * Swaps the capture service's driver list and records capture messages as they are called and
 * return. The observer and the accessors share one log through a shared pointer, so logging has to
 * be started before messages show up in it. Window lookups read the service's own state and don't
 * depend on the log.
 */
#include "tests/support/capture_support.h"

#include "platform/capture/service/capture_window_state.h"
#include "platform/capture/service/capture_state.h"
#include "platform/win/win_state.h"

#include <memory>

namespace {

// Marks an open call whose return has no record to fill; no record index can reach this value.
constexpr std::size_t kForgotten = std::size_t(-1);

struct Log {
    std::vector<CaptureMessageRecord> records;
    std::vector<std::size_t> open; // records of calls not yet returned
};

// The log of the current test; the observer that fills it holds it too.
std::shared_ptr<Log>& TheLog()
{
    static std::shared_ptr<Log> log = std::make_shared<Log>();
    return log;
}

bool IsCaptureMessage(UINT message)
{
    return message >= WM_CAP_START && message < WM_CAP_START + 0x100;
}

} // namespace

ScriptedCaptureDriver& UseScriptedCaptureDriver(const ScriptedCapture& script)
{
    auto& drivers = capture::CurrentState().drivers;
    if (drivers && !drivers->empty()) {
        // Keeping the driver object lets windows that hold it see the new script; the resize drops
        // any drivers behind it.
        if (auto* scripted = dynamic_cast<ScriptedCaptureDriver*>(drivers->front().get())) {
            scripted->Script() = script;
            drivers->resize(1);
            return *scripted;
        }
    }
    auto driver = std::make_shared<ScriptedCaptureDriver>(script);
    drivers = std::vector<std::shared_ptr<CaptureDriver>>{driver};
    return *driver;
}

void UseNoCaptureDriver()
{
    // An engaged but empty list, which is distinct from an unset one.
    capture::CurrentState().drivers = std::vector<std::shared_ptr<CaptureDriver>>{};
}

void StartCaptureMessages()
{
    auto log = std::make_shared<Log>();
    TheLog() = log;
    win::CurrentState().messageObserver = [log](const platform::ObservedMessage& m) {
        if (!IsCaptureMessage(m.message))
            return;
        if (m.event == platform::MessageEvent::Called) {
            // Calls and returns pair up by depth; a window of another kind
            // that takes numbers in this range still takes a place.
            if (!capture::FindCaptureWindow(m.window)) {
                log->open.push_back(kForgotten);
                return;
            }
            // The index is taken before the push, so it names the new record. With a call nested
            // in another, open holds {0, 1}; the inner return pops 1 and the outer then pops 0.
            log->open.push_back(log->records.size());
            log->records.push_back({m.window, m.message, m.wParam, m.lParam, 0});
        } else if (m.event == platform::MessageEvent::Returned && !log->open.empty()) {
            const std::size_t entry = log->open.back();
            log->open.pop_back();
            if (entry != kForgotten)
                log->records[entry].result = m.result;
        }
    };
}

const std::vector<CaptureMessageRecord>& CaptureMessages()
{
    return TheLog()->records;
}

std::vector<UINT> CaptureMessageNumbers()
{
    std::vector<UINT> numbers;
    for (const CaptureMessageRecord& r : CaptureMessages())
        numbers.push_back(r.message);
    return numbers;
}

void ForgetCaptureMessages()
{
    TheLog()->records.clear();
    // Entries are overwritten, not erased, because each pending return still pops one; an old
    // index would point past the cleared records.
    for (std::size_t& entry : TheLog()->open)
        entry = kForgotten;
}

std::shared_ptr<CaptureWindowState> capture::FindCaptureWindow(HWND window)
{
    const auto& windows = capture::CurrentState().windows;
    auto it = windows.find(window);
    // The map holds weak pointers, so a window whose state is gone gives null just like an unknown
    // handle.
    return it == windows.end() ? nullptr : it->second.lock();
}

CAPTUREPARMS capture::CaptureSettingsOf(HWND captureWindow)
{
    auto state = capture::FindCaptureWindow(captureWindow);
    return state ? state->settings : capture::CaptureServiceDefaults();
}

bool capture::CaptureSequenceRunning(HWND captureWindow)
{
    auto state = capture::FindCaptureWindow(captureWindow);
    return state && state->sequenceRunning;
}
