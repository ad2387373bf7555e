/*
 * Picks between the caller's write function and the system's, call by call.
 */
#include "platform/avifile/write_hook.h"

ssize_t avi::Write(AviWriteFunction write, int fd, const iovec* pieces, int count, off_t offset)
{
    return write ? write(fd, pieces, count, offset) : ::pwritev(fd, pieces, count, offset);
}
