// The file's structure and header values, read back with a RIFF walk.
#include "tests/platform/avifile/avi_service_fixture.h"

using avitest::Chunk;
using avitest::U16;
using avitest::U32;
using avitest::U64;

namespace {

// The chunks hold positions into `bytes`, not copies of the data, so both stay together. Pointers
// that `find` returns lead into the tree under `top`, so a Walked has to outlive them.
struct Walked {
    std::vector<std::uint8_t> bytes;
    std::vector<Chunk> top;
};

Walked Walk(const std::string& file)
{
    Walked w{avitest::ReadFile(file), {}};
    w.top = avitest::WalkChunks(w.bytes, 0, w.bytes.size());
    return w;
}

// Fields of the standard index at `at`, and of its entries.
struct StandardIndex {
    std::uint32_t entries;
    // Added to an entry's 32-bit offset, this gives a position in the whole file, which may lie
    // beyond what 32 bits reach.
    std::uint64_t base;
};
// `at` is the position of the chunk's code, so the 8-byte chunk header is part of the offsets
// below. The checks are EXPECTs because ASSERT macros need a function that returns void; a wrong
// index is reported and its fields are still returned.
StandardIndex ReadStandardIndex(const std::vector<std::uint8_t>& d, std::uint64_t at)
{
    EXPECT_EQ(avitest::Code(d, at), "ix00");
    // Two longs, 8 bytes, are one entry: offset and size. The callers step through the entries by
    // that.
    EXPECT_EQ(U16(d, at + 8), 2);     // wLongsPerEntry
    EXPECT_EQ(d[at + 11], 1);         // bIndexType: AVI_INDEX_OF_CHUNKS
    EXPECT_EQ(avitest::Code(d, at + 16), "00db");
    return {U32(d, at + 12), U64(d, at + 20)};
}

} // namespace

TEST_F(AviServiceTest, HeadersHoldTheStreamAsSetAndCountItsFrames)
{
    record(path("three.avi"), 3);
    Walked w = Walk(path("three.avi"));
    const auto& d = w.bytes;
    ASSERT_EQ(w.top.size(), 1u);
    const Chunk& riff = w.top[0];
    EXPECT_EQ(riff.type, "AVI ");
    // A RIFF size leaves out its own code and size field, 8 bytes. Equality shows that nothing
    // follows the single RIFF.
    EXPECT_EQ(riff.size + 8, d.size());

    const Chunk* avih = riff.find("LIST:hdrl/avih");
    ASSERT_NE(avih, nullptr);
    // The fixed offsets read below hold only for a header of this length, so the test stops here
    // if it differs.
    ASSERT_EQ(avih->size, 56u);
    std::uint64_t a = avih->data();
    // 50 / 1000 of a second per frame is 0.05 s, or 50000 microseconds.
    EXPECT_EQ(U32(d, a + 0), 50000u);       // dwMicroSecPerFrame
    // A frame is 320 * 240 * 3 = 230400 bytes, and 1000 / 50 gives 20 of them a second.
    EXPECT_EQ(U32(d, a + 4), 230400u * 20); // dwMaxBytesPerSec
    EXPECT_EQ(U32(d, a + 12), 0x110u);      // dwFlags: AVIF_HASINDEX | AVIF_ISINTERLEAVED
    EXPECT_EQ(U32(d, a + 16), 3u);          // dwTotalFrames
    EXPECT_EQ(U32(d, a + 24), 1u);          // dwStreams
    EXPECT_EQ(U32(d, a + 28), 230400u);     // dwSuggestedBufferSize
    EXPECT_EQ(U32(d, a + 32), 320u);        // dwWidth
    EXPECT_EQ(U32(d, a + 36), 240u);        // dwHeight

    const Chunk* strh = riff.find("LIST:hdrl/LIST:strl/strh");
    ASSERT_NE(strh, nullptr);
    std::uint64_t s = strh->data();
    EXPECT_EQ(avitest::Code(d, s), "vids");
    EXPECT_EQ(U32(d, s + 4), 0u);       // fccHandler, as the caller set it
    EXPECT_EQ(U32(d, s + 20), 50u);     // dwScale
    EXPECT_EQ(U32(d, s + 24), 1000u);   // dwRate
    EXPECT_EQ(U32(d, s + 32), 3u);      // dwLength
    EXPECT_EQ(U32(d, s + 36), 230400u); // dwSuggestedBufferSize
    // rcFrame is four 16-bit values from offset 48: left, top, right, bottom.
    EXPECT_EQ(U16(d, s + 52), 320);     // rcFrame.right
    EXPECT_EQ(U16(d, s + 54), 240);     // rcFrame.bottom

    const Chunk* strf = riff.find("LIST:hdrl/LIST:strl/strf");
    ASSERT_NE(strf, nullptr);
    BITMAPINFOHEADER format = FrameFormat();
    ASSERT_EQ(strf->size, sizeof format);
    EXPECT_EQ(std::memcmp(&d[strf->data()], &format, sizeof format), 0);

    const Chunk* dmlh = riff.find("LIST:hdrl/LIST:odml/dmlh");
    ASSERT_NE(dmlh, nullptr);
    EXPECT_EQ(U32(d, dmlh->data()), 3u);

    const Chunk* movi = riff.find("LIST:movi");
    ASSERT_NE(movi, nullptr);
    EXPECT_EQ(movi->count("00db"), 3);
    // The standard index lies inside the movi list, among the frames, so loops over the list's
    // children must skip it.
    EXPECT_EQ(movi->count("ix00"), 1);

    // idx1: every frame a key frame, offsets from the "movi" code to each chunk.
    const Chunk* idx1 = riff.find("idx1");
    ASSERT_NE(idx1, nullptr);
    ASSERT_EQ(idx1->size, 3u * 16);
    int frame = 0;
    for (const Chunk& c : movi->children) {
        if (c.code != "00db")
            continue;
        std::uint64_t e = idx1->data() + std::uint64_t(frame) * 16;
        EXPECT_EQ(avitest::Code(d, e), "00db");
        EXPECT_EQ(U32(d, e + 4), AVIIF_KEYFRAME);
        // `movi->offset` is where the LIST header starts, and the "movi" code comes 8 bytes later.
        // The entry leads to the frame's chunk header, not to its pixels.
        EXPECT_EQ(movi->offset + 8 + U32(d, e + 8), c.offset);
        EXPECT_EQ(U32(d, e + 12), 230400u);
        // The pattern depends on the frame number, so frames stored in the wrong order would show
        // here.
        std::vector<std::uint8_t> expected = avitest::PatternFrame(frame, kWidth, kHeight);
        EXPECT_EQ(std::memcmp(&d[c.data()], expected.data(), expected.size()), 0) << "frame " << frame;
        ++frame;
    }

    // The super index points at the ix00, which points at the frames' data.
    const Chunk* indx = riff.find("LIST:hdrl/LIST:strl/indx");
    ASSERT_NE(indx, nullptr);
    std::uint64_t x = indx->data();
    EXPECT_EQ(U16(d, x), 4);   // wLongsPerEntry
    EXPECT_EQ(d[x + 3], 0);    // bIndexType: AVI_INDEX_OF_INDEXES
    EXPECT_EQ(U32(d, x + 4), 1u);
    // The super index has 24 bytes of fields, then 16-byte entries: a 64-bit position, a 32-bit
    // size and a 32-bit duration. Hence the first position at 24 and its duration at 24 + 12 = 36.
    std::uint64_t ixAt = U64(d, x + 24);
    EXPECT_EQ(U32(d, x + 36), 3u); // dwDuration
    StandardIndex ix = ReadStandardIndex(d, ixAt);
    ASSERT_EQ(ix.entries, 3u);
    std::uint64_t firstFrame = movi->find("00db")->data();
    // Entries start 8 + 24 = 32 bytes into the ix00 chunk. Unlike idx1, they lead to the frame's
    // data, past its chunk header.
    EXPECT_EQ(ix.base + U32(d, ixAt + 32), firstFrame);
    EXPECT_EQ(U32(d, ixAt + 36), 230400u); // key frame: high bit clear
}

TEST_F(AviServiceTest, LongRecordingGoesOnInAvixSegmentsEachWithItsIndex)
{
    // A frame takes 230408 bytes with its chunk header: four make 921632, and a fifth would pass
    // the limit. So 14 frames need four segments.
    avi::SetSegmentLimit(1000000); // four frames a segment
    record(path("long.avi"), 14);
    Walked w = Walk(path("long.avi"));
    const auto& d = w.bytes;
    ASSERT_EQ(w.top.size(), 4u);
    std::uint64_t covered = 0;
    for (const Chunk& riff : w.top) {
        EXPECT_LE(riff.size, 1000000u);
        covered += 8 + riff.size;
    }
    // The RIFFs add up to the file's size, so no bytes lie outside them.
    EXPECT_EQ(covered, d.size());

    const Chunk* indx = w.top[0].find("LIST:hdrl/LIST:strl/indx");
    ASSERT_NE(indx, nullptr);
    // The loop below reads one entry for each top-level RIFF, so a different count ends the test
    // first.
    ASSERT_EQ(U32(d, indx->data() + 4), 4u); // one super index entry per segment
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < w.top.size(); ++i) {
        const Chunk& riff = w.top[i];
        EXPECT_EQ(riff.type, i == 0 ? "AVI " : "AVIX");
        const Chunk* movi = riff.find("LIST:movi");
        ASSERT_NE(movi, nullptr);
        std::uint64_t entry = indx->data() + 24 + i * 16;
        std::uint32_t duration = U32(d, entry + 12);
        EXPECT_EQ(int(duration), movi->count("00db")) << "segment " << i;
        StandardIndex ix = ReadStandardIndex(d, U64(d, entry));
        EXPECT_EQ(ix.entries, duration);
        // The super index gives the position of the ix00 chunk's header, which is why
        // ReadStandardIndex counts from there.
        EXPECT_EQ(movi->find("ix00")->offset, U64(d, entry));
        // Each entry leads to the data of the segment's frames, in order.
        int n = 0;
        for (const Chunk& c : movi->children) {
            if (c.code != "00db")
                continue;
            // `n` counts frames, not children, so it stays in step with the index: the second
            // frame's entry is at 32 + 8 = 40.
            std::uint64_t e = U64(d, entry) + 32 + std::uint64_t(n++) * 8;
            EXPECT_EQ(ix.base + U32(d, e), c.data());
        }
        total += duration;
    }
    EXPECT_EQ(total, 14u);
    // avih counts the first RIFF only; strh and dmlh the whole file.
    EXPECT_EQ(U32(d, w.top[0].find("LIST:hdrl/avih")->data() + 16), U32(d, indx->data() + 24 + 12));
    EXPECT_EQ(U32(d, w.top[0].find("LIST:hdrl/LIST:strl/strh")->data() + 32), 14u);
    EXPECT_EQ(U32(d, w.top[0].find("LIST:hdrl/LIST:odml/dmlh")->data()), 14u);
    ASSERT_NE(w.top[0].find("idx1"), nullptr);
    // idx1 has 16 bytes for each frame of the first segment, not of the whole recording.
    EXPECT_EQ(w.top[0].find("idx1")->size, 16u * U32(d, indx->data() + 24 + 12));
    EXPECT_EQ(w.top[1].find("idx1"), nullptr);
}

// Stops the setup of a recording after each step and checks that the released file still has a
// RIFF and a movi list that ffprobe reads without an error. A stream counts for ffprobe only once
// its format is set.
TEST_F(AviServiceTest, FileWithoutFramesIsAValidAviThatFfprobeOpens)
{
    struct Case {
        const char* name;
        int steps; // 0: file only, 1: with a stream, 2: stream and format
        int streams;
    };
    for (Case c : {Case{"file only", 0, 0}, Case{"stream, no format", 1, 0}, Case{"stream and format", 2, 1}}) {
        SCOPED_TRACE(c.name);
        std::string file = path(std::string(c.name) + ".avi");
        PAVIFILE f = nullptr;
        PAVISTREAM s = nullptr;
        ASSERT_EQ(AVIFileOpenA(&f, file.c_str(), OF_WRITE | OF_CREATE, nullptr), 0);
        AVISTREAMINFOA info{};
        info.fccType = streamtypeVIDEO;
        info.dwScale = 50;
        info.dwRate = 1000;
        BITMAPINFOHEADER format = FrameFormat();
        if (c.steps >= 1) {
            ASSERT_EQ(AVIFileCreateStreamA(f, &s, &info), 0);
        }
        if (c.steps >= 2) {
            ASSERT_EQ(AVIStreamSetFormat(s, 0, &format, sizeof format), 0);
        }
        // Both handles are released before the file is read, so the checks see it as the service
        // finished it. With no steps taken, `s` is still null here.
        AVIStreamRelease(s);
        AVIFileRelease(f);

        Walked w = Walk(file);
        ASSERT_EQ(w.top.size(), 1u);
        EXPECT_EQ(w.top[0].type, "AVI ");
        EXPECT_EQ(w.top[0].size + 8, w.bytes.size());
        EXPECT_NE(w.top[0].find("LIST:movi"), nullptr);
        avitest::ProbeResult p = avitest::Probe(file);
        EXPECT_EQ(p.status, 0);
        EXPECT_EQ(p.errors, "");
        // The stream created without a format is expected to be absent, not reported as a broken
        // one: 0 streams for steps 0 and 1, one for step 2.
        EXPECT_EQ(p.streams, c.streams);
    }
}
