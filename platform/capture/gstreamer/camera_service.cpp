/*
 * Finds the PipeWire daemon's socket and holds a silent connection to it, whose hang-up shows that
 * this daemon has gone. A ServiceLink owns its descriptor, with -1 standing for no link.
 */
#include "platform/capture/gstreamer/camera_service.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

std::string capture::PipeWireSocketPath()
{
    const char* remote = std::getenv("PIPEWIRE_REMOTE");
    std::string name = remote && *remote ? remote : "pipewire-0";
    if (name.front() == '/')
        return name;
    for (const char* variable : { "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE" })
        if (const char* folder = std::getenv(variable); folder && *folder)
            return std::string(folder) + "/" + name;
    return {};
}

capture::ServiceLink::ServiceLink(const std::string& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The path must fit with its terminating zero: where sun_path has 108 bytes, 107 characters is
    // the longest taken.
    if (path.empty() || path.size() >= sizeof(address.sun_path))
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // Non-blocking, so connect fails at once instead of waiting on a full backlog.
    fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd_ < 0)
        return;
    if (connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd_);
        fd_ = -1;
    }
}

capture::ServiceLink::~ServiceLink()
{
    if (fd_ >= 0)
        close(fd_);
}

capture::ServiceLink::ServiceLink(ServiceLink&& other) noexcept
    : fd_(std::exchange(other.fd_, -1))
{
}

capture::ServiceLink& capture::ServiceLink::operator=(ServiceLink&& other) noexcept
{
    if (this != &other) {
        if (fd_ >= 0)
            close(fd_);
        // The source is left at -1, so its destructor does not close the descriptor now held here.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

// A stream socket whose peer closed polls as hung up; what the daemon may
// have written on it is left unread (it writes nothing before a client
// speaks).
bool capture::ServiceLink::hungUp() const
{
    // A link never made is not a daemon gone; connected() tells the two apart.
    if (fd_ < 0)
        return false;
    pollfd p { fd_, POLLIN | POLLRDHUP, 0 };
    if (poll(&p, 1, 0) <= 0)
        return false;
    return (p.revents & (POLLHUP | POLLRDHUP | POLLERR)) != 0;
}
