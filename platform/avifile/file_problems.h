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
// The disk does not keep up: frames are left out of the recording.
void SayFallingBehind(const std::string& fullPath);
// It kept up again; `frames` were left out meanwhile.
void SayCaughtUp(const std::string& fullPath, std::uint32_t frames);
// Closing gave up after `seconds` on a disk that did not answer; `frames`
// were not written.
void SayDidNotAnswer(const std::string& fullPath, long long seconds, std::uint32_t frames);
} // namespace avi
