// What stands behind PAVIFILE and PAVISTREAM: reference-counted handles over
// one AviWriter, run by its own writer thread (queued_writer.h). A stream
// holds a reference on its file, a compression stage on the stream it writes
// to; the file is finished when its last reference goes, by the writer
// thread after the frames still queued (closing_files.h).
#pragma once

#include "platform/avi_file_service.h"
#include "platform/avifile/avi_headers.h"
#include "platform/avifile/queued_writer.h"

#include <memory>

struct AviFileObject {
    ULONG references = 1;
    std::unique_ptr<QueuedWriter> writer;
    bool hasStream = false;
    AviStreamDescription stream{};
};

struct AviStreamObject {
    ULONG references = 1;
    AviFileObject* file = nullptr;     // set for the file's own stream
    AviStreamObject* source = nullptr; // set for a compression stage
};

namespace avi {
// The file's own stream under any number of pass-through stages.
AviStreamObject* BaseStream(AviStreamObject* stream);

// Drops one reference to a file or stream object and answers how many are
// left (0 for null). With the last one gone, `last` lets the object go of
// what it holds, then the object is deleted.
template <class Object, class Last>
ULONG Release(Object* object, Last last)
{
    if (!object)
        return 0;
    if (--object->references > 0)
        return object->references;
    last(*object);
    delete object;
    return 0;
}
} // namespace avi
