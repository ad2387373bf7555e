// Opening the file a recording goes into. One recorder per file: the open
// file description holds an advisory write lock (F_OFD_SETLK) for as long as
// it is open, so a second program, or a second recording in this one, that
// opens the same file is refused before anything in it is touched, as a
// sharing violation would refuse it. A file nobody holds is emptied once
// the lock is ours; when it holds an earlier recording (a frame at least),
// that is first kept beside it under a name of its own (earlier_recording.h)
// and the file is made anew. When it cannot be kept, nothing is recorded
// over it.
//
// The open never blocks: a FIFO with no reader, or a device, would otherwise
// hold the program before its window shows. Only regular files are taken;
// symbolic links are followed, as for any program's output file.
#pragma once

#include <string>
#include <sys/types.h>

namespace avi {

struct OpenProblem {
    enum class Kind {
        None,
        System,     // the open, lock or truncation failed: `error` says why
        NotRegular, // `fileType` is the S_IFMT bits of what is there
        Held,       // another recording holds the file; `holder` 0 when not known
        NotKept,    // the earlier recording could not be renamed to `keptAs`: `error` says why
    };
    Kind kind = Kind::None;
    int error = 0;
    mode_t fileType = 0;
    pid_t holder = 0;
    // Where the earlier recording went (with Kind::None), or could not go.
    std::string keptAs;
};

// The descriptor, open for writing, locked and emptied; -1 with `problem`
// filled when the file cannot be recorded into. `problem.keptAs` names the
// earlier recording kept aside, if there was one.
int OpenRecordingFile(const char* path, OpenProblem& problem);

} // namespace avi
