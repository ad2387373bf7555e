// Test helpers for recorded AVI files: a small RIFF walk for header values,
// and the readers people use (ffprobe, ffmpeg, GStreamer) run on the file.
// Header-only so that the recorder's tests use the same helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace avitest {

inline std::vector<std::uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::uint32_t U32(const std::vector<std::uint8_t>& d, std::uint64_t at)
{
    return std::uint32_t(d.at(at)) | std::uint32_t(d.at(at + 1)) << 8 | std::uint32_t(d.at(at + 2)) << 16
        | std::uint32_t(d.at(at + 3)) << 24;
}
inline std::uint16_t U16(const std::vector<std::uint8_t>& d, std::uint64_t at)
{
    return std::uint16_t(d.at(at) | d.at(at + 1) << 8);
}
inline std::uint64_t U64(const std::vector<std::uint8_t>& d, std::uint64_t at)
{
    return U32(d, at) | std::uint64_t(U32(d, at + 4)) << 32;
}
inline std::string Code(const std::vector<std::uint8_t>& d, std::uint64_t at)
{
    return std::string(d.begin() + std::ptrdiff_t(at), d.begin() + std::ptrdiff_t(at + 4));
}

// One chunk of the file: "RIFF"/"LIST" chunks carry their type and children.
struct Chunk {
    std::string code; // "RIFF", "LIST", "avih", "00db", ...
    std::string type; // of a RIFF or LIST
    std::uint64_t offset = 0;
    std::uint32_t size = 0;
    std::vector<Chunk> children;
    std::uint64_t data() const { return offset + (type.empty() ? 8 : 12); }
    // The first descendant at a path like "LIST:hdrl/avih".
    const Chunk* find(const std::string& path) const;
    int count(const std::string& code) const;
};

inline std::vector<Chunk> WalkChunks(const std::vector<std::uint8_t>& d, std::uint64_t from, std::uint64_t to)
{
    std::vector<Chunk> chunks;
    while (from + 8 <= to && from + 8 <= d.size()) {
        Chunk c;
        c.offset = from;
        c.code = Code(d, from);
        c.size = U32(d, from + 4);
        std::uint64_t end = std::min<std::uint64_t>(from + 8 + c.size, d.size());
        if ((c.code == "RIFF" || c.code == "LIST") && c.size >= 4) {
            c.type = Code(d, from + 8);
            c.children = WalkChunks(d, from + 12, end);
        }
        chunks.push_back(c);
        from += 8 + c.size + (c.size & 1);
    }
    return chunks;
}

inline const Chunk* Chunk::find(const std::string& path) const
{
    std::string head = path.substr(0, path.find('/'));
    std::string rest = path.find('/') == std::string::npos ? "" : path.substr(path.find('/') + 1);
    for (const Chunk& c : children) {
        std::string name = c.type.empty() ? c.code : c.code + ":" + c.type;
        if (name == head)
            return rest.empty() ? &c : c.find(rest);
    }
    return nullptr;
}

inline int Chunk::count(const std::string& code) const
{
    int n = 0;
    for (const Chunk& c : children)
        n += c.code == code;
    return n;
}

// Runs a shell command; its standard output, and its exit status. Its
// standard input is empty: ffmpeg reads keys from it now and then, and a
// test run from a terminal in the background would stop there.
struct CommandResult {
    std::string out;
    int status = -1;
};
inline CommandResult Run(const std::string& command)
{
    CommandResult r;
    FILE* p = ::popen(("exec < /dev/null; " + command).c_str(), "r");
    if (!p)
        return r;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    int status = ::pclose(p);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

inline std::string Quote(const std::string& path) { return "'" + path + "'"; }

// ffprobe's view of the first video stream, with frames counted by reading
// them (-count_frames) beside what the headers say (nb_frames).
struct ProbeResult {
    int status = -1;
    std::string errors;
    std::map<std::string, std::string> stream;
    int streams = -1;
};
inline ProbeResult Probe(const std::string& path)
{
    ProbeResult p;
    CommandResult r = Run("ffprobe -v error -count_frames -show_entries "
                          "stream=codec_type,codec_name,pix_fmt,width,height,r_frame_rate,nb_frames,"
                          "nb_read_frames,duration:format=nb_streams -of default=noprint_wrappers=1 "
        + Quote(path) + " 2>" + Quote(path + ".probe-errors"));
    p.status = r.status;
    std::vector<std::uint8_t> errors = ReadFile(path + ".probe-errors");
    p.errors.assign(errors.begin(), errors.end());
    std::remove((path + ".probe-errors").c_str());
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "nb_streams")
            p.streams = std::stoi(value);
        else if (!p.stream.count(key))
            p.stream[key] = value;
    }
    return p;
}

// ffprobe's two frame counts of a file: what its header says and how many it
// read one by one; -1 where it gave no number (no file, no stream, "N/A").
struct FrameCounts {
    long header = -1;
    long counted = -1;
};
inline FrameCounts CountFrames(const std::string& path)
{
    ProbeResult p = Probe(path);
    auto number = [&p](const char* key) {
        const std::string& text = p.stream[key];
        char* end = nullptr;
        const long value = std::strtol(text.c_str(), &end, 10);
        return !text.empty() && *end == '\0' ? value : -1;
    };
    return { number("nb_frames"), number("nb_read_frames") };
}

// Every frame as ffmpeg decodes it into top-down BGR rows.
inline std::vector<std::uint8_t> DecodeBgr(const std::string& path)
{
    std::string out = Run("ffmpeg -nostdin -v error -i " + Quote(path) + " -f rawvideo -pix_fmt bgr24 -").out;
    return std::vector<std::uint8_t>(out.begin(), out.end());
}

// The buffers GStreamer's avidemux hands on, with their sizes; nullopt when
// the pipeline fails. gst-launch now and then hangs on its way out of an
// error (a stream with no frame), hence the time limit.
inline std::optional<std::vector<std::uint32_t>> GstBufferSizes(const std::string& path)
{
    CommandResult r = Run("timeout -k 5 60 gst-launch-1.0 -v filesrc location=" + Quote(path)
        + " ! avidemux ! fakesink silent=false 2>&1");
    if (r.status != 0)
        return std::nullopt;
    std::vector<std::uint32_t> sizes;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        auto chain = line.find("chain");
        auto open = line.find('(', line.find(')', chain));
        if (chain == std::string::npos || open == std::string::npos)
            continue;
        sizes.push_back(std::uint32_t(std::stoul(line.substr(open + 1))));
    }
    return sizes;
}

// A frame whose every byte depends on its frame number, row and column, so
// that a frame out of place, a row flipped or a byte shifted all show.
inline std::vector<std::uint8_t> PatternFrame(int frame, int width, int height)
{
    std::vector<std::uint8_t> bytes(std::size_t(width) * 3 * std::size_t(height));
    for (int row = 0; row < height; ++row)
        for (int i = 0; i < width * 3; ++i)
            bytes[std::size_t(row) * std::size_t(width) * 3 + std::size_t(i)]
                = std::uint8_t(frame * 37 + row * 11 + i * 3 + (i * row >> 5));
    return bytes;
}

// Bottom-up DIB memory as the top-down rows a decoder gives.
inline std::vector<std::uint8_t> FlipRows(const std::vector<std::uint8_t>& bottomUp, int rowBytes)
{
    std::vector<std::uint8_t> topDown(bottomUp.size());
    std::size_t rows = bottomUp.size() / std::size_t(rowBytes);
    for (std::size_t r = 0; r < rows; ++r)
        std::copy_n(bottomUp.begin() + std::ptrdiff_t((rows - 1 - r) * std::size_t(rowBytes)), rowBytes,
            topDown.begin() + std::ptrdiff_t(r * std::size_t(rowBytes)));
    return topDown;
}

// ffprobe (the header's count and the frames it reads) and GStreamer's
// demuxer agree that the file holds `frames` frames.
inline void ExpectEveryReaderCounts(const std::string& path, int frames)
{
    ProbeResult p = Probe(path);
    EXPECT_EQ(p.status, 0) << p.errors;
    EXPECT_EQ(p.stream["nb_frames"], std::to_string(frames));
    EXPECT_EQ(p.stream["nb_read_frames"], std::to_string(frames));
    auto buffers = GstBufferSizes(path);
    ASSERT_TRUE(buffers.has_value()) << "GStreamer failed on " << path;
    EXPECT_EQ(buffers->size(), std::size_t(frames));
}

} // namespace avitest
