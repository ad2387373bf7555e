// The file-level operations of the AVI file service and the library count.
#include "platform/avi_file_service.h"
#include "platform/avifile/avi_format.h"
#include "platform/avifile/avi_objects.h"
#include "platform/avifile/avi_library_state.h"
#include "platform/avifile/closing_files.h"
#include "platform/avifile/file_problems.h"

void AVIFileInit() { ++avi::CurrentLibraryState().users; }

void AVIFileExit()
{
    int& users = avi::CurrentLibraryState().users;
    if (users > 0)
        --users;
}

HRESULT AVIFileOpenA(PAVIFILE* file, const char* fileName, UINT mode, const CLSID* handler)
{
    if (!file)
        return AVIERR_BADPARAM;
    *file = nullptr;
    if (!fileName || handler)
        return AVIERR_BADPARAM;
    if (!(mode & OF_CREATE) || !(mode & OF_WRITE))
        return AVIERR_UNSUPPORTED; // the service writes new files only
    avi::LibraryState& state = avi::CurrentLibraryState();
    // A recording of this file released a moment ago may still be finishing.
    const std::string fullPath = avi::FullPath(fileName);
    avi::WaitForClosingFiles(state, &fullPath);
    HRESULT result = AVIERR_OK;
    std::unique_ptr<AviWriter> writer = AviWriter::Create(fileName, state.segmentLimit, state.write, &result);
    if (!writer)
        return result;
    auto queued = std::make_unique<QueuedWriter>(std::move(writer), avi::DiskReserve(state.reserve, state.freeSpace));
    *file = new AviFileObject{1, std::move(queued), false, {}};
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info)
{
    if (!file)
        return AVIERR_BADHANDLE;
    if (!stream || !info)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    // The writer knows one stream of uncompressed video frames.
    if (file->hasStream || info->fccType != streamtypeVIDEO)
        return AVIERR_UNSUPPORTED;
    file->hasStream = true;
    file->stream.info = *info;
    ++file->references;
    *stream = new AviStreamObject{1, file, nullptr};
    return AVIERR_OK;
}

ULONG AVIFileRelease(PAVIFILE file)
{
    return avi::Release(file,
        [](AviFileObject& f) { avi::CloseInBackground(avi::CurrentLibraryState(), std::move(f.writer)); });
}
