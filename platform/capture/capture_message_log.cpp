#include "platform/capture/capture_window_state.h"
#include "platform/capture/scripted_driver.h"


namespace {

struct Log {
    std::vector<CaptureMessageRecord> records;
    // Entries are numbered across clears, so that a result arriving after a
    // test cleared the log (a sequence that outlived it) lands nowhere.
    std::size_t firstNumber = 0;
};

Log& TheLog()
{
    static Log log;
    return log;
}

} // namespace

std::size_t LogCaptureMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    Log& log = TheLog();
    log.records.push_back({ window, message, wParam, lParam, 0 });
    return log.firstNumber + log.records.size() - 1;
}

void LogCaptureResult(std::size_t entry, LRESULT result)
{
    Log& log = TheLog();
    if (entry >= log.firstNumber && entry - log.firstNumber < log.records.size())
        log.records[entry - log.firstNumber].result = result;
}

std::vector<CaptureMessageRecord> CaptureMessageLog()
{
    return TheLog().records;
}

void ClearCaptureMessageLog()
{
    Log& log = TheLog();
    log.firstNumber += log.records.size();
    log.records.clear();
}
