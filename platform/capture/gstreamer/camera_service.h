// PipeWire's daemon as the camera service behind the cameras the device
// monitor lists through it, watched so that its going is seen.
//
// The daemon can go at any moment (`systemctl --user restart pipewire`, a
// crash, an update) and a new one take its place on the same socket. Nothing
// GStreamer gives tells it (GStreamer 1.22 with PipeWire 0.3.65): the
// monitor's PipeWire provider posts nothing on its bus, a streaming
// pipewiresrc just falls silent with nothing on its bus either, and the
// provider's list keeps the dead daemon's nodes, serial numbers and all, for
// as long as it runs. So each device monitor goes with a link of the
// program's own to the daemon's socket, made just before the monitor: the
// program sends nothing on it, and the daemon's end of it closing is that
// daemon gone, even when a new one already answers on the socket.
//
// A daemon that hangs keeps its connections open: no link tells it from a
// camera that stopped sending.
#pragma once

#include <string>

namespace capture {

// The socket PipeWire's clients connect to, as libpipewire finds it:
// PIPEWIRE_REMOTE (a name, or a path when absolute; "pipewire-0" when unset)
// in PIPEWIRE_RUNTIME_DIR, else XDG_RUNTIME_DIR, else USERPROFILE. Empty
// where there is no such folder.
std::string PipeWireSocketPath();

// A connection to the daemon's socket that the program keeps and never
// writes to. Not copyable; moved, the connection goes along.
class ServiceLink {
public:
    ServiceLink() = default;
    // Connects to `path` (no link when it cannot: no daemon listens there).
    explicit ServiceLink(const std::string& path);
    ~ServiceLink();
    ServiceLink(ServiceLink&& other) noexcept;
    ServiceLink& operator=(ServiceLink&& other) noexcept;
    ServiceLink(const ServiceLink&) = delete;
    ServiceLink& operator=(const ServiceLink&) = delete;

    bool connected() const { return fd_ >= 0; }
    // Whether the daemon this link reached is gone: its end closed. Never
    // blocks.
    bool hungUp() const;

private:
    int fd_ = -1;
};

} // namespace capture
