#include "platform/avifile/recording_file.h"

#include "platform/avifile/earlier_recording.h"
#include "platform/avifile/lock_holder.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int Fail(int fd, avi::OpenProblem& problem, avi::OpenProblem::Kind kind, int error)
{
    problem.kind = kind;
    problem.error = error;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

bool TakeWriteLock(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET; // start 0, length 0: the whole file, however long it grows
    while (::fcntl(fd, F_OFD_SETLK, &lock) != 0)
        if (errno != EINTR)
            return false;
    return true;
}

// An empty file is left as it is: truncating it anyway would mark it for
// ext4's flush on close (auto_da_alloc), and the recording's last close()
// would then wait for every page written to start going to the disk.
int EmptyForRecording(int fd, avi::OpenProblem& problem, const struct stat& file)
{
    if (file.st_size != 0 && ::ftruncate(fd, 0) != 0)
        return Fail(fd, problem, avi::OpenProblem::Kind::System, errno);
    return fd;
}

// Open, a regular file, locked: the descriptor with `file` as it is under
// the lock; -1 with `problem` filled.
int OpenAndLock(const char* path, avi::OpenProblem& problem, struct stat& file)
{
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one. O_NOCTTY: a terminal behind the name (refused below)
    // never becomes the program's controlling terminal.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat there {};
        if (error == ENXIO && ::stat(path, &there) == 0 && !S_ISREG(there.st_mode)) {
            problem.fileType = there.st_mode & S_IFMT;
            return Fail(-1, problem, avi::OpenProblem::Kind::NotRegular, error);
        }
        return Fail(-1, problem, avi::OpenProblem::Kind::System, error);
    }
    if (::fstat(fd, &file) != 0)
        return Fail(fd, problem, avi::OpenProblem::Kind::System, errno);
    if (!S_ISREG(file.st_mode)) {
        problem.fileType = file.st_mode & S_IFMT;
        return Fail(fd, problem, avi::OpenProblem::Kind::NotRegular, 0);
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return Fail(fd, problem, avi::OpenProblem::Kind::System, errno);
    if (!TakeWriteLock(fd)) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            problem.holder = avi::LockHolder(file.st_dev, file.st_ino);
            return Fail(fd, problem, avi::OpenProblem::Kind::Held, error);
        }
        // ENOLCK and kin: a file system without locks. The recording goes
        // on unguarded rather than not at all.
    }
    // The size is read again under the lock: the fstat above came before it.
    if (::fstat(fd, &file) != 0)
        return Fail(fd, problem, avi::OpenProblem::Kind::System, errno);
    return fd;
}

// The recording's own description is write-only; this very file is looked
// at through a second one. A file that cannot be read is kept rather than
// emptied unseen.
bool HoldsEarlierRecording(int fd, const struct stat& file)
{
    if (file.st_size == 0)
        return false;
    const int reader = ::open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    if (reader < 0)
        return true;
    const bool holds = avi::HoldsAFrame(reader, file.st_size);
    ::close(reader);
    return holds;
}

// Whether `path` still names the file opened: another program starting at
// the same moment may have kept it aside already.
bool StillNamed(const char* path, const struct stat& file)
{
    struct stat named {};
    return ::stat(path, &named) == 0 && named.st_dev == file.st_dev && named.st_ino == file.st_ino;
}

} // namespace

int avi::OpenRecordingFile(const char* path, OpenProblem& problem)
{
    problem = {};
    // Keeping renames the file away under our lock; the name is then opened
    // anew, and holds a new empty file unless another program was quicker.
    for (int attempt = 1;; ++attempt) {
        struct stat file {};
        const int fd = OpenAndLock(path, problem, file);
        if (fd < 0)
            return -1;
        if (!HoldsEarlierRecording(fd, file))
            return EmptyForRecording(fd, problem, file);
        // One kept already, or the name changing hands all the while:
        // another program is at it, and nothing is recorded over this one.
        if (!problem.keptAs.empty() || attempt > 2) {
            problem.keptAs.clear();
            return Fail(fd, problem, OpenProblem::Kind::NotKept, EBUSY);
        }
        if (StillNamed(path, file)) {
            const int error = avi::KeepAside(path, file.st_mtime, problem.keptAs);
            if (error != 0)
                return Fail(fd, problem, OpenProblem::Kind::NotKept, error);
        }
        // The lock goes with the kept file's description.
        ::close(fd);
    }
}
