#!/usr/bin/python3
# A disk whose writes can be held: a user-space file system (FUSE) that
# passes everything through to a folder, except that a write waits while
# the hold file exists, as writes to a stalled network share or a USB stick
# busy with its write-back do. The program's open, lock and truncation go
# through at once; only the data waits. Requests are served each on a thread
# of their own (libfuse's multithreaded loop; a held write sleeps without
# the interpreter's lock), so an open, a lock or a look at the folder never
# waits behind a held write, as on a real disk.
#
# Usage: held_disk.py MOUNTPOINT -f -o direct_io   with HELD_DISK_ROOT (the
# folder behind it) and HELD_DISK_HOLD (the hold file, outside the mount) in
# the environment. Unmount with fusermount3 -u MOUNTPOINT.
import errno
import os
import sys
import time

import fuse

fuse.fuse_python_api = (0, 2)
root = os.environ["HELD_DISK_ROOT"]
hold = os.environ["HELD_DISK_HOLD"]


def here(path):
    return os.path.join(root, path.lstrip("/"))


class HeldFile:
    def __init__(self, path, flags, *mode):
        self.fd = os.open(here(path), flags, *mode)

    def read(self, length, offset):
        return os.pread(self.fd, length, offset)

    def write(self, data, offset):
        while os.path.exists(hold):
            time.sleep(0.02)
        return os.pwrite(self.fd, data, offset)

    def fgetattr(self):
        return os.fstat(self.fd)

    def ftruncate(self, length):
        os.ftruncate(self.fd, length)

    def flush(self):
        return 0

    def fsync(self, datasync):
        return 0

    def release(self, flags):
        os.close(self.fd)


class HeldDisk(fuse.Fuse):
    def getattr(self, path):
        return os.lstat(here(path))

    def readdir(self, path, offset):
        for name in [".", ".."] + os.listdir(here(path)):
            yield fuse.Direntry(name)

    def truncate(self, path, length):
        os.truncate(here(path), length)

    def unlink(self, path):
        os.unlink(here(path))

    def mkdir(self, path, mode):
        os.mkdir(here(path), mode)

    def rmdir(self, path):
        os.rmdir(here(path))

    def rename(self, old, new):
        os.rename(here(old), here(new))

    def chmod(self, path, mode):
        os.chmod(here(path), mode)

    def utimens(self, path, ts_acc, ts_mod):
        os.utime(here(path), ns=(ts_acc.tv_sec * 10**9 + ts_acc.tv_nsec, ts_mod.tv_sec * 10**9 + ts_mod.tv_nsec))

    def access(self, path, mode):
        if not os.access(here(path), mode):
            return -errno.EACCES

    def statfs(self):
        return os.statvfs(root)


def main():
    disk = HeldDisk(version="held_disk", usage="held_disk.py MOUNTPOINT -f -o direct_io", dash_s_do="setsingle")
    disk.file_class = HeldFile
    disk.multithreaded = True  # -s would serve one request at a time
    disk.parse(errex=1)
    disk.main()


if __name__ == "__main__":
    sys.exit(main())
