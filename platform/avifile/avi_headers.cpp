/*
 * Builds the opening bytes of an AVI file in one buffer that starts at the RIFF code, so a
 * position in the buffer is also an offset in the file. The helpers write nested chunks in file
 * order through one ByteWriter and, just before a field that changes later, note its position in
 * the shared AviHeaderLayout. Those fields have fixed widths and the super index has its full room
 * from the start, so later patches move nothing.
 */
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
    // Adding half the rate rounds to the nearest microsecond: scale 1 and rate 60 give 1000030 /
    // 60 = 16667, where plain division gives 16666. The product needs 64 bits, as a scale above
    // 4294 would overflow 32.
    return std::uint32_t((std::uint64_t(info.dwScale) * 1000000u + info.dwRate / 2) / info.dwRate);
}

std::uint32_t MaxBytesPerSecond(const AVISTREAMINFOA& info)
{
    if (info.dwScale == 0)
        return 0;
    // Multiplying before dividing keeps fractional rates exact until the end: 230400-byte frames
    // at 20/1 give 4608000.
    std::uint64_t perSecond = std::uint64_t(info.dwSuggestedBufferSize) * info.dwRate / info.dwScale;
    // A larger result is capped, since the cast alone would wrap it to a small number.
    return std::uint32_t(std::min<std::uint64_t>(perSecond, 0xFFFFFFFFu));
}

struct FrameSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The picture size: the format's, else the frame rectangle's.
FrameSize PictureSize(const AviStreamDescription& stream)
{
    // A format too short to hold the whole header is not read; the rectangle decides then.
    if (stream.format.size() >= sizeof(BITMAPINFOHEADER)) {
        BITMAPINFOHEADER bih;
        std::copy_n(stream.format.data(), sizeof bih, reinterpret_cast<std::uint8_t*>(&bih));
        // Top-down bitmaps carry a negative height, so -240 becomes 240 here.
        return {std::uint32_t(std::abs(bih.biWidth)), std::uint32_t(std::abs(bih.biHeight))};
    }
    const RECT& r = stream.info.rcFrame;
    return {std::uint32_t(r.right - r.left), std::uint32_t(r.bottom - r.top)};
}

void WriteMainHeader(ByteWriter& w, AviHeaderLayout& layout, const AviStreamDescription* stream)
{
    std::size_t avih = w.BeginChunk("avih");
    const AVISTREAMINFOA* info = stream ? &stream->info : nullptr;
    FrameSize size = stream ? PictureSize(*stream) : FrameSize{};
    w.U32(info ? MicroSecondsPerFrame(*info) : 0); // dwMicroSecPerFrame
    w.U32(info ? MaxBytesPerSecond(*info) : 0);    // dwMaxBytesPerSec
    w.U32(0);                                      // dwPaddingGranularity
    // The position is taken before the write, so it names the first byte of the field; the other
    // layout offsets work the same way.
    layout.avihFlags = w.Size();
    // AVIF_HASINDEX is added when an index is written.
    w.U32(stream ? avi::AVIF_ISINTERLEAVED : 0); // dwFlags
    layout.avihTotalFrames = w.Size();
    w.U32(0);                                      // dwTotalFrames
    w.U32(0);                                      // dwInitialFrames
    w.U32(stream ? 1 : 0);                         // dwStreams
    w.U32(info ? info->dwSuggestedBufferSize : 0); // dwSuggestedBufferSize
    w.U32(size.width);                             // dwWidth
    w.U32(size.height);                            // dwHeight
    w.Zeros(16);                                   // dwReserved[4]
    w.EndChunk(avih);
}

void WriteStreamHeader(ByteWriter& w, AviHeaderLayout& layout, const AVISTREAMINFOA& info)
{
    std::size_t strh = w.BeginChunk("strh");
    w.U32(info.fccType);
    w.U32(info.fccHandler);
    w.U32(info.dwFlags);
    w.U16(info.wPriority);
    w.U16(info.wLanguage);
    w.U32(info.dwInitialFrames);
    w.U32(info.dwScale);
    w.U32(info.dwRate);
    w.U32(info.dwStart);
    layout.strhLength = w.Size();
    w.U32(0); // dwLength: frames written so far
    w.U32(info.dwSuggestedBufferSize);
    w.U32(info.dwQuality);
    w.U32(info.dwSampleSize);
    w.I16(std::int16_t(info.rcFrame.left)); // rcFrame, as 16-bit values in the file
    w.I16(std::int16_t(info.rcFrame.top));
    w.I16(std::int16_t(info.rcFrame.right));
    w.I16(std::int16_t(info.rcFrame.bottom));
    w.EndChunk(strh);
}

// The super index is written empty with room for every segment; closing a
// segment fills one entry.
void WriteSuperIndex(ByteWriter& w, AviHeaderLayout& layout)
{
    std::size_t indx = w.BeginChunk("indx");
    // Counted in 4-byte units: 16 / 4 = 4.
    w.U16(avi::kSuperIndexEntrySize / 4); // wLongsPerEntry
    w.U8(0);                              // bIndexSubType
    w.U8(avi::AVI_INDEX_OF_INDEXES);      // bIndexType
    layout.indxEntriesInUse = w.Size();
    w.U32(0);        // nEntriesInUse
    w.FourCC("00db"); // dwChunkId
    w.Zeros(12);     // dwReserved[3]
    layout.indxFirstEntry = w.Size();
    // 4096 entries of 16 bytes reserve 65536 bytes, whatever the length of the recording.
    w.Zeros(std::size_t(avi::kSuperIndexCapacity) * avi::kSuperIndexEntrySize);
    w.EndChunk(indx);
}

void WriteStreamList(ByteWriter& w, AviHeaderLayout& layout, const AviStreamDescription& stream)
{
    std::size_t strl = w.BeginList("strl");
    WriteStreamHeader(w, layout, stream.info);
    std::size_t strf = w.BeginChunk("strf");
    w.Raw(stream.format.data(), stream.format.size());
    w.EndChunk(strf);
    WriteSuperIndex(w, layout);
    w.EndChunk(strl);
}

void WriteOdmlList(ByteWriter& w, AviHeaderLayout& layout)
{
    std::size_t odml = w.BeginList("odml");
    std::size_t dmlh = w.BeginChunk("dmlh");
    layout.dmlhTotalFrames = w.Size();
    w.U32(0); // dwTotalFrames: of the whole file
    // The frame count above takes 4 of the chunk's 248 bytes; the other 244 stay zero.
    w.Zeros(avi::kOdmlHeaderSize - 4);
    w.EndChunk(dmlh);
    w.EndChunk(odml);
}

} // namespace

AviHeaderLayout avi::BuildAviHeaders(const AviStreamDescription* stream)
{
    AviHeaderLayout layout;
    ByteWriter w;
    std::size_t riff = w.BeginChunk("RIFF");
    w.FourCC("AVI ");
    std::size_t hdrl = w.BeginList("hdrl");
    WriteMainHeader(w, layout, stream);
    // Without a stream the stream offsets in the layout keep their 0, which marks no place to
    // patch.
    if (stream) {
        WriteStreamList(w, layout, *stream);
        WriteOdmlList(w, layout);
    }
    w.EndChunk(hdrl);
    // Taken before BeginList, so it points at the list's own header and not at its content.
    layout.moviList = w.Size();
    std::size_t movi = w.BeginList("movi");
    w.EndChunk(movi);
    w.EndChunk(riff);
    layout.bytes = w.Bytes();
    return layout;
}
