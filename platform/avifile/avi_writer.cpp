#include "platform/avifile/avi_writer.h"

#include "platform/avifile/avi_format.h"
#include "platform/avifile/avi_log.h"
#include "platform/avifile/byte_writer.h"
#include "platform/avifile/file_problems.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace {

// Room in each segment's ix00 for the frames that fit the segment when they
// are as large as the stream says; smaller frames start a new segment sooner.
std::uint32_t StandardIndexCapacity(std::uint64_t segmentLimit, const AVISTREAMINFOA& info)
{
    std::uint64_t frameBytes = 8 + std::max<std::uint64_t>(info.dwSuggestedBufferSize, 1024);
    return std::uint32_t(std::clamp<std::uint64_t>(segmentLimit / frameBytes + 2, 16, 65536));
}

} // namespace

std::unique_ptr<AviWriter> AviWriter::Create(const char* path, std::uint64_t segmentLimit, AviWriteFunction write,
    HRESULT* result)
{
    std::unique_ptr<AviWriter> writer(new AviWriter);
    writer->segmentLimit_ = segmentLimit;
    writer->fullPath_ = avi::FullPath(path);
    avi::OpenProblem problem;
    const bool created = writer->file_.Create(path, write, problem);
    if (!problem.keptAs.empty() && problem.kind != avi::OpenProblem::Kind::NotKept)
        avi::SayKept(writer->fullPath_, problem.keptAs);
    if (!created) {
        avi::SayCannotOpen(writer->fullPath_, problem);
        *result = AVIERR_FILEOPEN;
        return nullptr;
    }
    writer->layout_ = avi::BuildAviHeaders(nullptr);
    if (!writer->file_.ReplaceAll(writer->layout_.bytes.data(), writer->layout_.bytes.size())) {
        *result = writer->Fail("the empty file's header");
        if (std::optional<Failure> failure = writer->TakeFailure())
            avi::SayCannotWrite(writer->fullPath_, failure->error, failure->frames);
        return nullptr;
    }
    *result = AVIERR_OK;
    return writer;
}

HRESULT AviWriter::Start(const AviStreamDescription& stream)
{
    if (broken_)
        return AVIERR_FILEWRITE;
    if (totalFrames_ > 0)
        return AVIERR_UNSUPPORTED;
    layout_ = avi::BuildAviHeaders(&stream);
    indexCapacity_ = StandardIndexCapacity(segmentLimit_, stream.info);
    segments_ = 0;
    if (!file_.ReplaceAll(layout_.bytes.data(), layout_.bytes.size()) || !OpenSegment(0, layout_.moviList))
        return Fail("the headers");
    started_ = true;
    return AVIERR_OK;
}

HRESULT AviWriter::WriteFrame(const void* data, std::uint32_t size, bool keyFrame)
{
    if (broken_)
        return AVIERR_FILEWRITE;
    if (!started_)
        return AVIERR_BADFORMAT;
    if (NeedsNewSegment(size) && !AppendSegment())
        return Fail("a new RIFF segment");
    std::uint8_t header[8] = {'0', '0', 'd', 'b', std::uint8_t(size), std::uint8_t(size >> 8),
        std::uint8_t(size >> 16), std::uint8_t(size >> 24)};
    std::uint8_t pad = 0;
    iovec pieces[3] = {{header, 8}, {const_cast<void*>(data), size}, {&pad, 1}};
    std::uint64_t at = file_.End();
    if (!file_.Append(pieces, size % 2 ? 3 : 2))
        return Fail("a frame");
    if (!IndexFrame({at + 8, size, keyFrame}) || !PatchSizes() || !PatchCounts())
        return Fail("the index and header counts");
    return AVIERR_OK;
}

void AviWriter::Finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (started_ && !(PatchSizes() && PatchCounts() && (firstRiffClosed_ || CloseFirstRiff()))) {
        const int error = errno;
        qCDebug(lcAviFile) << "the file could not be finished:" << std::strerror(error);
        NoteFailure(error);
    }
    file_.Close();
}

// A segment ends before its size with this frame and the indexes that close
// it would pass the limit, or when its ix00 is full; it always takes at
// least one frame.
bool AviWriter::NeedsNewSegment(std::uint32_t frameSize) const
{
    if (current_.frames == 0)
        return false;
    if (current_.frames == indexCapacity_)
        return true;
    std::uint64_t size = file_.End() - current_.riff + 8 + avi::PaddedSize(frameSize);
    if (segments_ == 1)
        size += avi::OldIndexBytes(current_.frames + 1);
    return size > segmentLimit_;
}

// Lays down the empty ix00 at the start of the movi list that ends the file
// and makes it known to the super index.
bool AviWriter::OpenSegment(std::uint64_t riff, std::uint64_t movi)
{
    if (segments_ == avi::kSuperIndexCapacity) {
        errno = EFBIG; // the super index can point at no more segments
        return false;
    }
    std::uint64_t index = file_.End();
    std::vector<std::uint8_t> ix = avi::BuildStandardIndex(indexCapacity_, riff);
    if (!file_.Append(ix.data(), ix.size()))
        return false;
    current_ = Segment{riff, movi, index, 0};
    if (!PatchSizes())
        return false;
    std::vector<std::uint8_t> entry = avi::BuildSuperIndexEntry(index, std::uint32_t(ix.size()), 0);
    std::uint64_t entryAt = layout_.indxFirstEntry + std::uint64_t(segments_) * avi::kSuperIndexEntrySize;
    if (!file_.PatchBytes(entryAt, entry.data(), entry.size()) || !file_.Patch32(layout_.indxEntriesInUse, segments_ + 1))
        return false;
    ++segments_;
    return true;
}

// RIFF 'AVIX' { LIST 'movi' { ix00 ... } }
bool AviWriter::AppendSegment()
{
    if (!firstRiffClosed_ && !CloseFirstRiff())
        return false;
    ByteWriter w;
    std::size_t riff = w.BeginChunk("RIFF");
    w.FourCC("AVIX");
    std::size_t movi = w.BeginList("movi");
    w.EndChunk(movi);
    w.EndChunk(riff);
    std::uint64_t at = file_.End();
    if (!file_.Append(w.Bytes().data(), w.Size()))
        return false;
    return OpenSegment(at + riff, at + movi);
}

// idx1 follows the first movi list; from then on the RIFF covers it.
bool AviWriter::CloseFirstRiff()
{
    std::vector<std::uint8_t> idx1 = avi::BuildOldIndex(firstRiffEntries_, layout_.moviList + 8);
    if (!file_.Append(idx1.data(), idx1.size())
        || !file_.Patch32(layout_.avihFlags, avi::AVIF_ISINTERLEAVED | avi::AVIF_HASINDEX)
        || !file_.Patch32(current_.riff + 4, std::uint32_t(file_.End() - current_.riff - 8)))
        return false;
    firstRiffEntries_.clear();
    firstRiffEntries_.shrink_to_fit();
    firstRiffClosed_ = true;
    return true;
}

bool AviWriter::IndexFrame(const AviIndexEntry& entry)
{
    std::array<std::uint8_t, 8> bytes = avi::BuildStandardIndexEntry(entry, current_.riff);
    std::uint32_t n = current_.frames;
    if (!file_.PatchBytes(current_.index + avi::StandardIndexEntryOffset(n), bytes.data(), bytes.size())
        || !file_.Patch32(current_.index + kStandardIndexEntriesInUse, n + 1))
        return false;
    std::uint64_t durationAt = layout_.indxFirstEntry + std::uint64_t(segments_ - 1) * avi::kSuperIndexEntrySize + 12;
    if (!file_.Patch32(durationAt, n + 1))
        return false;
    current_.frames = n + 1;
    ++totalFrames_;
    if (segments_ == 1) {
        ++firstRiffFrames_;
        firstRiffEntries_.push_back(entry);
    }
    return true;
}

// Only the movi list's frames: idx1 is added to the RIFF size when written.
// A closed first RIFF keeps its sizes even when no AVIX segment followed it.
bool AviWriter::PatchSizes()
{
    if (segments_ == 1 && firstRiffClosed_)
        return true;
    return file_.Patch32(current_.movi + 4, std::uint32_t(file_.End() - current_.movi - 8))
        && file_.Patch32(current_.riff + 4, std::uint32_t(file_.End() - current_.riff - 8));
}

// strh dwLength and dmlh dwTotalFrames count the whole file; avih
// dwTotalFrames only the first RIFF, as OpenDML has it.
bool AviWriter::PatchCounts()
{
    return file_.Patch32(layout_.strhLength, totalFrames_) && file_.Patch32(layout_.dmlhTotalFrames, totalFrames_)
        && (segments_ > 1 || file_.Patch32(layout_.avihTotalFrames, firstRiffFrames_));
}

HRESULT AviWriter::Fail(const char* what)
{
    const int error = errno;
    qCDebug(lcAviFile) << "cannot write" << what << ":" << std::strerror(error);
    broken_ = true;
    NoteFailure(error);
    return AVIERR_FILEWRITE;
}

// Whatever fails later (the closing indexes on a full disk) is the same
// failure of this recording: kept once.
void AviWriter::NoteFailure(int error)
{
    if (failureNoted_)
        return;
    failureNoted_ = true;
    failure_ = Failure{error, totalFrames_};
}

std::optional<AviWriter::Failure> AviWriter::TakeFailure()
{
    return std::exchange(failure_, std::nullopt);
}
