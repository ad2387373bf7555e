// Files released by the application whose writer threads are still writing
// their last frames and finishing them. Releasing a file never waits (a Stop
// pressed while the disk stalls is taken at once); whoever needs a file
// finished waits for it, for at most the library's close bound:
// opening the same file again, and the end of the program (the library
// state's end). A file whose disk has not answered by then is given up
// (QueuedWriter::Abandon): the program says how many frames were not
// written and goes on, or ends, with the file as far as it got.
#pragma once

#include <memory>
#include <string>

class QueuedWriter;

namespace avi {
struct LibraryState;

// Queues the finish of `writer`'s file and keeps it until it is done.
void CloseInBackground(LibraryState& state, std::unique_ptr<QueuedWriter> writer);
// Waits for the files being finished (only the one at `fullPath` unless it
// is null) until they are done or the close bound has passed, and lets them
// go; those not done are given up.
void WaitForClosingFiles(LibraryState& state, const std::string* fullPath);
} // namespace avi
