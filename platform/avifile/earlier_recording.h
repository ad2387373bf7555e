// The recording a new one would replace. Test.avi is made anew each time the
// program starts, so an earlier file that holds at least one frame is first
// kept beside it: renamed, in the same folder, to a name that tells when it
// was last written ("Test 2026-12-18 10.42.05.avi", then " (2)" and on when
// that name is taken), never copied, so keeping costs nothing and cannot
// itself fail half-way. A file with no frame (an empty one, a recording that
// never started, anything that is not an AVI) is not kept: it holds nothing
// to lose, and it is emptied as before.
//
// Both run with the file open and locked by the recording about to start
// (recording_file.h), so no other recording can be writing it meanwhile.
#pragma once

#include <string>
#include <sys/stat.h>

namespace avi {

// Whether the AVI file open for reading at `fd` (`size` bytes long) holds
// at least one whole video frame in its first RIFF's movi list. The sizes
// of its lists are not trusted: a recording killed mid-write leaves them
// behind what is there.
bool HoldsAFrame(int fd, off_t size);

// The name `path` is kept under when it was last written at `modified`:
// beside it, its name's stem, the local date and time, and `attempt` > 1 as
// " (attempt)", with its extension (".avi" when it has none).
std::string KeptName(const std::string& path, time_t modified, int attempt);

// Renames `path` to the first of its kept names that is free; 0 with the
// name in `keptAs`, or the system's error (`keptAs` then names the first
// name tried).
int KeepAside(const std::string& path, time_t modified, std::string& keptAs);

} // namespace avi
