#include "platform/avifile/write_hook.h"

#include "platform/avifile/avi_library_state.h"

ssize_t avi::Write(int fd, const iovec* pieces, int count, off_t offset)
{
    const AviWriteFunction hook = avi::CurrentLibraryState().write;
    return hook ? hook(fd, pieces, count, offset) : ::pwritev(fd, pieces, count, offset);
}
