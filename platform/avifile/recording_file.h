// Opening the file a recording goes into. One recorder per file: the open
// file description holds an advisory write lock (F_OFD_SETLK) for as long as
// it is open, so a second program, or a second recording in this one, that
// opens the same file is refused before anything in it is touched, as a
// sharing violation would refuse it. A file nobody holds is emptied once
// the lock is ours.
//
// The open never blocks: a FIFO with no reader, or a device, would otherwise
// hold the program before its window shows. Only regular files are taken;
// symbolic links are followed, as for any program's output file.
#pragma once

#include <sys/types.h>

namespace avi {

struct OpenProblem {
    enum class Kind {
        None,
        System,     // the open, lock or truncation failed: `error` says why
        NotRegular, // `fileType` is the S_IFMT bits of what is there
        Held,       // another recording holds the file; `holder` 0 when not known
    };
    Kind kind = Kind::None;
    int error = 0;
    mode_t fileType = 0;
    pid_t holder = 0;
};

// The descriptor, open for writing, locked and emptied; -1 with `problem`
// filled when the file cannot be recorded into.
int OpenRecordingFile(const char* path, OpenProblem& problem);

} // namespace avi
