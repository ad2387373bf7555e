// The stream-level operations of the AVI file service.
#include "platform/avi_file_service.h"
#include "platform/avifile/avi_objects.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr DWORD kHandlerDib = MakeFourCC('D', 'I', 'B', ' ');

bool SameFormat(const std::vector<std::uint8_t>& current, const void* format, LONG size)
{
    return current.size() == std::size_t(size) && std::memcmp(current.data(), format, current.size()) == 0;
}

} // namespace

AviStreamObject* avi::BaseStream(AviStreamObject* stream)
{
    while (stream->source)
        stream = stream->source;
    return stream;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options,
    const CLSID* handler)
{
    if (!compressed)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    if (!source)
        return AVIERR_BADHANDLE;
    if (!options)
        return AVIERR_BADPARAM;
    // Frames are stored as they come: only the pass-through handlers exist.
    if (handler || (options->fccHandler != 0 && options->fccHandler != kHandlerDib))
        return AVIERR_NOCOMPRESSOR;
    ++source->references;
    *compressed = new AviStreamObject{1, nullptr, source};
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, void* format, LONG formatSize)
{
    if (!stream)
        return AVIERR_BADHANDLE;
    if (!format || formatSize < LONG(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADFORMAT;
    AviFileObject* file = avi::BaseStream(stream)->file;
    AviStreamDescription& description = file->stream;
    // The format is fixed once frames are in the file; setting the same one
    // again is harmless.
    if (file->writer->Positions() > 0)
        return SameFormat(description.format, format, formatSize) ? AVIERR_OK : AVIERR_UNSUPPORTED;
    if (position != 0)
        return AVIERR_BADPARAM;
    const auto* bytes = static_cast<const std::uint8_t*>(format);
    description.format.assign(bytes, bytes + formatSize);
    return file->writer->Start(description);
}

HRESULT AVIStreamReadFormat(PAVISTREAM stream, LONG, void* format, LONG* formatSize)
{
    if (!stream)
        return AVIERR_BADHANDLE;
    if (!formatSize)
        return AVIERR_BADPARAM;
    const std::vector<std::uint8_t>& current = avi::BaseStream(stream)->file->stream.format;
    if (format)
        std::memcpy(format, current.data(), std::min(current.size(), std::size_t(std::max<LONG>(*formatSize, 0))));
    *formatSize = LONG(current.size());
    return AVIERR_OK;
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, void* buffer, LONG bufferSize, DWORD flags,
    LONG* samplesWritten, LONG* bytesWritten)
{
    if (!stream)
        return AVIERR_BADHANDLE;
    QueuedWriter& writer = *avi::BaseStream(stream)->file->writer;
    // One frame per call, always the next position. A frame left out while
    // the disk falls behind takes its position too, so the caller goes on
    // as after any frame; it is reported as nothing written.
    if (!buffer || bufferSize < 0 || samples != 1 || start < 0 || DWORD(start) != writer.Positions())
        return AVIERR_BADPARAM;
    QueuedWriter::Taken taken = QueuedWriter::Taken::Queued;
    HRESULT result = writer.Push(buffer, std::uint32_t(bufferSize), (flags & AVIIF_KEYFRAME) != 0, &taken);
    if (result == AVIERR_OK) {
        const bool queued = taken == QueuedWriter::Taken::Queued;
        if (samplesWritten)
            *samplesWritten = queued ? 1 : 0;
        if (bytesWritten)
            *bytesWritten = queued ? bufferSize : 0;
    }
    return result;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
    return avi::Release(stream, [](AviStreamObject& s) {
        if (s.source)
            AVIStreamRelease(s.source);
        else
            AVIFileRelease(s.file);
    });
}
