// How many frames ffprobe finds in the first video stream of a file: the
// count its header gives, and the count of frames ffprobe read one by one.
// Either is -1 where ffprobe gave none (no file, no video stream, a field it
// could not tell).
#pragma once

#include <filesystem>

struct FfprobeCount {
    long header = -1;
    long counted = -1;
};

FfprobeCount CountFrames(const std::filesystem::path& file);
