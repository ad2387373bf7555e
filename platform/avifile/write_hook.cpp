#include "platform/avifile/write_hook.h"

namespace {
AviWriteFunction g_write = nullptr;
}

void AviSetWriteFunction(AviWriteFunction write) { g_write = write; }

ssize_t AviWrite(int fd, const iovec* pieces, int count, off_t offset)
{
    return g_write ? g_write(fd, pieces, count, offset) : ::pwritev(fd, pieces, count, offset);
}
