#include "platform/avifile/lock_holder.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

// fdinfo's lock lines: "lock:\t1: OFDLCK ADVISORY  WRITE -1 fe:00:10953743 0 EOF".
bool HoldsWriteLock(const std::string& fdinfo)
{
    std::ifstream in(fdinfo);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("lock:", 0) == 0 && line.find("OFDLCK") != std::string::npos
            && line.find(" WRITE ") != std::string::npos)
            return true;
    return false;
}

bool HolderAmongFiles(const std::string& process, dev_t device, ino_t inode)
{
    DIR* fds = ::opendir((process + "/fd").c_str());
    if (!fds)
        return false;
    bool found = false;
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.')
            continue;
        // The lock first: only the few files that hold one are looked at,
        // so no other file (one on a hung network mount) can hold us up.
        struct stat file {};
        const std::string fd = entry->d_name;
        if (HoldsWriteLock(process + "/fdinfo/" + fd) && ::stat((process + "/fd/" + fd).c_str(), &file) == 0
            && file.st_dev == device && file.st_ino == inode) {
            found = true;
            break;
        }
    }
    ::closedir(fds);
    return found;
}

} // namespace

pid_t avi::LockHolder(dev_t device, ino_t inode)
{
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return 0;
    pid_t holder = 0;
    while (const dirent* entry = ::readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0')
            continue;
        if (HolderAmongFiles(std::string("/proc/") + entry->d_name, device, inode)) {
            holder = pid_t(pid);
            break;
        }
    }
    ::closedir(proc);
    return holder;
}
