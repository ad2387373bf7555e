#include "platform/avifile/avi_headers.h"

#include "platform/avifile/avi_format.h"
#include "platform/avifile/byte_writer.h"

#include <algorithm>
#include <cstdlib>

namespace {

std::uint32_t MicroSecondsPerFrame(const AVISTREAMINFOA& info)
{
    if (info.dwRate == 0)
        return 0;
    return std::uint32_t((std::uint64_t(info.dwScale) * 1000000u + info.dwRate / 2) / info.dwRate);
}

std::uint32_t MaxBytesPerSecond(const AVISTREAMINFOA& info)
{
    if (info.dwScale == 0)
        return 0;
    std::uint64_t perSecond = std::uint64_t(info.dwSuggestedBufferSize) * info.dwRate / info.dwScale;
    return std::uint32_t(std::min<std::uint64_t>(perSecond, 0xFFFFFFFFu));
}

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture size: the format's, else the frame rectangle's.
FrameSize PictureSize(const AviStreamDescription& stream)
{
    if (stream.format.size() >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER bih;
        std::copy_n(stream.format.data(), sizeof bih, reinterpret_cast<std::uint8_t*>(&bih));
        return {std::uint32_t(std::abs(bih.biWidth)), std::uint32_t(std::abs(bih.biHeight))};
    }
    const RECT& r = stream.info.rcFrame;
    return {std::uint32_t(r.right - r.left), std::uint32_t(r.bottom - r.top)};
}

void WriteMainHeader(ByteWriter& w, AviHeaderLayout& layout, const AviStreamDescription* stream)
{
    std::size_t avih = w.beginChunk("avih");
    const AVISTREAMINFOA* info = stream ? &stream->info : nullptr;
    FrameSize size = stream ? PictureSize(*stream) : FrameSize{};
    w.u32(info ? MicroSecondsPerFrame(*info) : 0); // dwMicroSecPerFrame
    w.u32(info ? MaxBytesPerSecond(*info) : 0);    // dwMaxBytesPerSec
    w.u32(0);                                      // dwPaddingGranularity
    layout.avihFlags = w.size();
    // AVIF_HASINDEX is added when an index is written.
    w.u32(stream ? avi::AVIF_ISINTERLEAVED : 0); // dwFlags
    layout.avihTotalFrames = w.size();
    w.u32(0);                                      // dwTotalFrames
    w.u32(0);                                      // dwInitialFrames
    w.u32(stream ? 1 : 0);                         // dwStreams
    w.u32(info ? info->dwSuggestedBufferSize : 0); // dwSuggestedBufferSize
    w.u32(size.width);                             // dwWidth
    w.u32(size.height);                            // dwHeight
    w.zeros(16);                                   // dwReserved[4]
    w.endChunk(avih);
}

void WriteStreamHeader(ByteWriter& w, AviHeaderLayout& layout, const AVISTREAMINFOA& info)
{
    std::size_t strh = w.beginChunk("strh");
    w.u32(info.fccType);
    w.u32(info.fccHandler);
    w.u32(info.dwFlags);
    w.u16(info.wPriority);
    w.u16(info.wLanguage);
    w.u32(info.dwInitialFrames);
    w.u32(info.dwScale);
    w.u32(info.dwRate);
    w.u32(info.dwStart);
    layout.strhLength = w.size();
    w.u32(0); // dwLength: frames written so far
    w.u32(info.dwSuggestedBufferSize);
    w.u32(info.dwQuality);
    w.u32(info.dwSampleSize);
    w.i16(std::int16_t(info.rcFrame.left)); // rcFrame, as 16-bit values in the file
    w.i16(std::int16_t(info.rcFrame.top));
    w.i16(std::int16_t(info.rcFrame.right));
    w.i16(std::int16_t(info.rcFrame.bottom));
    w.endChunk(strh);
}

// The super index is written empty with room for every segment; closing a
// segment fills one entry.
void WriteSuperIndex(ByteWriter& w, AviHeaderLayout& layout)
{
    std::size_t indx = w.beginChunk("indx");
    w.u16(avi::kSuperIndexEntrySize / 4); // wLongsPerEntry
    w.u8(0);                              // bIndexSubType
    w.u8(avi::AVI_INDEX_OF_INDEXES);      // bIndexType
    layout.indxEntriesInUse = w.size();
    w.u32(0);        // nEntriesInUse
    w.fourcc("00db"); // dwChunkId
    w.zeros(12);     // dwReserved[3]
    layout.indxFirstEntry = w.size();
    w.zeros(std::size_t(avi::kSuperIndexCapacity) * avi::kSuperIndexEntrySize);
    w.endChunk(indx);
}

void WriteStreamList(ByteWriter& w, AviHeaderLayout& layout, const AviStreamDescription& stream)
{
    std::size_t strl = w.beginList("strl");
    WriteStreamHeader(w, layout, stream.info);
    std::size_t strf = w.beginChunk("strf");
    w.raw(stream.format.data(), stream.format.size());
    w.endChunk(strf);
    WriteSuperIndex(w, layout);
    w.endChunk(strl);
}

void WriteOdmlList(ByteWriter& w, AviHeaderLayout& layout)
{
    std::size_t odml = w.beginList("odml");
    std::size_t dmlh = w.beginChunk("dmlh");
    layout.dmlhTotalFrames = w.size();
    w.u32(0); // dwTotalFrames: of the whole file
    w.zeros(avi::kOdmlHeaderSize - 4);
    w.endChunk(dmlh);
    w.endChunk(odml);
}

} // namespace

AviHeaderLayout BuildAviHeaders(const AviStreamDescription* stream)
{
    AviHeaderLayout layout;
    ByteWriter w;
    std::size_t riff = w.beginChunk("RIFF");
    w.fourcc("AVI ");
    std::size_t hdrl = w.beginList("hdrl");
    WriteMainHeader(w, layout, stream);
    if (stream) {
        WriteStreamList(w, layout, *stream);
        WriteOdmlList(w, layout);
    }
    w.endChunk(hdrl);
    layout.moviList = w.size();
    std::size_t movi = w.beginList("movi");
    w.endChunk(movi);
    w.endChunk(riff);
    layout.bytes = w.bytes();
    return layout;
}
