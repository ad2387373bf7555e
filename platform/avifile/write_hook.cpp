#include "platform/avifile/write_hook.h"

#include "platform/platform_state.h"

void avi::SetWriteFunction(AviWriteFunction write) { platform::CurrentState().avi.write = write; }

ssize_t avi::Write(int fd, const iovec* pieces, int count, off_t offset)
{
    const AviWriteFunction hook = platform::CurrentState().avi.write;
    return hook ? hook(fd, pieces, count, offset) : ::pwritev(fd, pieces, count, offset);
}
