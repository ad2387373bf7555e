/*
 * Reads the card name out of a device node's capability answer, in one open-query-close pass.
 */
#include "platform/capture/v4l2/v4l2_card.h"

#include <linux/videodev2.h>

#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

std::string capture::V4l2CardName(const std::string& path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    v4l2_capability cap {};
    // The result is kept and checked only after the close, so a failed query leaks no descriptor.
    int r = ::ioctl(fd, VIDIOC_QUERYCAP, &cap);
    ::close(fd);
    if (r != 0)
        return {};
    // card is a fixed field, NUL-terminated unless it fills it.
    const char* card = reinterpret_cast<const char*>(cap.card);
    return std::string(card, strnlen(card, sizeof cap.card));
}
