/*
 * Tries a camera's streaming handshake on a descriptor of its own and turns a refusal into text.
 * RequestBuffers hands back errno as a plain number, the probe picks the errors that mean the
 * camera is taken or lacks resources, and Refused words them. Other errors yield an empty string,
 * and the descriptor is closed on each path once opened.
 */
#include "platform/capture/v4l2/v4l2_stream_probe.h"

#include <linux/videodev2.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

int RequestBuffers(int fd, unsigned count)
{
    v4l2_requestbuffers request {};
    request.count = count;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    return ::ioctl(fd, VIDIOC_REQBUFS, &request) == 0 ? 0 : errno;
}

std::string Refused(const char* call, int error)
{
    return std::string(call) + ": " + std::strerror(error);
}

} // namespace

std::string capture::V4l2StreamRefusal(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string refusal;
    // Another program that holds the camera's buffers: its queue is taken.
    if (int error = RequestBuffers(fd, 1)) {
        if (error == EBUSY)
            refusal = Refused("REQBUFS", error);
        ::close(fd);
        return refusal;
    }
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (::ioctl(fd, VIDIOC_STREAMON, &type) != 0) {
        // Saved at once, because the calls that follow may overwrite errno.
        int error = errno;
        if (error == EBUSY || error == ENOSPC || error == EIO)
            refusal = Refused("STREAMON", error);
    } else {
        ::ioctl(fd, VIDIOC_STREAMOFF, &type);
    }
    RequestBuffers(fd, 0);
    ::close(fd);
    return refusal;
}
