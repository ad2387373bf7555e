/*
 * Takes over released writers while they finish and lets go of them later. CloseInBackground puts
 * each writer on the state's closing list. WaitForClosingFiles takes them off it, finished or
 * given up, and the state's destructor runs it for whatever is still listed.
 */
#include "platform/avifile/closing_files.h"

#include "platform/avifile/avi_library_state.h"
#include "platform/avifile/queued_writer.h"

#include <algorithm>

avi::LibraryState::LibraryState()
    : reserve(ReserveFromEnvironment())
{
}

avi::LibraryState::~LibraryState()
{
    WaitForClosingFiles(*this, nullptr);
}

void avi::CloseInBackground(LibraryState& state, std::unique_ptr<QueuedWriter> writer)
{
    writer->Close();
    // Those done by now go without a wait.
    std::erase_if(state.closing, [](const std::unique_ptr<QueuedWriter>& w) {
        return w->WaitDone(std::chrono::steady_clock::time_point::min());
    });
    state.closing.push_back(std::move(writer));
}

void avi::WaitForClosingFiles(LibraryState& state, const std::string* fullPath)
{
    // One deadline is shared by the whole loop, so the waits on three stalled files together take
    // one closeBound, not three.
    const auto deadline = std::chrono::steady_clock::now() + state.closeBound;
    auto waitedFor = [&](const std::unique_ptr<QueuedWriter>& w) { return !fullPath || w->FullPath() == *fullPath; };
    std::vector<std::unique_ptr<QueuedWriter>> keep;
    for (std::unique_ptr<QueuedWriter>& writer : state.closing) {
        if (!waitedFor(writer))
            keep.push_back(std::move(writer));
        else if (!writer->WaitDone(deadline))
            QueuedWriter::Abandon(std::move(writer), state.closeBound);
    }
    state.closing = std::move(keep);
}
