#include "platform/avifile/recording_file.h"

#include "platform/avifile/lock_holder.h"

#include <cerrno>
#include <fcntl.h>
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

} // namespace

int avi::OpenRecordingFile(const char* path, OpenProblem& problem)
{
    problem = {};
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of
    // waiting for one. O_NOCTTY: a terminal behind the name (refused below)
    // never becomes the program's controlling terminal.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int error = errno;
        struct stat there {};
        if (error == ENXIO && ::stat(path, &there) == 0 && !S_ISREG(there.st_mode)) {
            problem.fileType = there.st_mode & S_IFMT;
            return Fail(-1, problem, OpenProblem::Kind::NotRegular, error);
        }
        return Fail(-1, problem, OpenProblem::Kind::System, error);
    }
    struct stat file {};
    if (::fstat(fd, &file) != 0)
        return Fail(fd, problem, OpenProblem::Kind::System, errno);
    if (!S_ISREG(file.st_mode)) {
        problem.fileType = file.st_mode & S_IFMT;
        return Fail(fd, problem, OpenProblem::Kind::NotRegular, 0);
    }
    if (::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        return Fail(fd, problem, OpenProblem::Kind::System, errno);
    if (!TakeWriteLock(fd)) {
        const int error = errno;
        if (error == EAGAIN || error == EACCES) {
            problem.holder = avi::LockHolder(file.st_dev, file.st_ino);
            return Fail(fd, problem, OpenProblem::Kind::Held, error);
        }
        // ENOLCK and kin: a file system without locks. The recording goes
        // on unguarded rather than not at all.
    }
    // An empty file is left as it is: truncating it anyway would mark it for
    // ext4's flush on close (auto_da_alloc), and the recording's last close()
    // would then wait for every page written to start going to the disk.
    // The size is read again under the lock: the fstat above came before it.
    if (::fstat(fd, &file) != 0)
        return Fail(fd, problem, OpenProblem::Kind::System, errno);
    if (file.st_size != 0 && ::ftruncate(fd, 0) != 0)
        return Fail(fd, problem, OpenProblem::Kind::System, errno);
    return fd;
}
