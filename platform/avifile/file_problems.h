// What the AVI file service says when a recording cannot be made or cannot
// go on. The application ignores the service's results, so without these
// lines a recording would be lost without a word. Each is one line on
// stderr (the "orvika.avifile" category's warnings, on by default) naming
// the file's full path and the reason, said once per failure of a
// recording, never per frame.
#pragma once

#include "platform/avifile/recording_file.h"

#include <cstdint>
#include <string>

namespace avi {
// `path` as the user would find it: absolute, from the current folder.
std::string FullPath(const char* path);
void SayCannotOpen(const std::string& fullPath, const OpenProblem& problem);
// A write failed with `error`; the file keeps `frames` whole frames.
void SayCannotWrite(const std::string& fullPath, int error, std::uint32_t frames);
} // namespace avi
