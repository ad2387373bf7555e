#include "tests/support/ffprobe_count.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// One field of ffprobe's csv line, or -1 if it is not a whole number.
long Field(const std::string& text)
{
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    return !text.empty() && end == text.c_str() + text.size() ? value : -1;
}

} // namespace

FfprobeCount CountFrames(const std::filesystem::path& file)
{
    // ffprobe prints nb_frames before nb_read_frames, whatever order they are asked in.
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_frames,nb_read_frames -of csv=p=0 '"
        + file.string() + "' 2>/dev/null";
    FfprobeCount count;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return count;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, pipe) != nullptr;
    pclose(pipe);
    if (!read)
        return count;
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos)
        return count;
    count.header = Field(text.substr(0, comma));
    count.counted = Field(text.substr(comma + 1));
    return count;
}
