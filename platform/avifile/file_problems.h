// What the AVI file service says when a recording cannot be made or cannot
// go on. The application ignores the service's results, so without these
// lines a recording would be lost without a word. Each is one line on
// stderr (the "orvika.avifile" category's warnings, on by default) naming
// the file's full path and the reason, said once per failure of a
// recording, never per frame.
#pragma once

#include "platform/avifile/recording_file.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace avi {
// `path` as the user would find it: absolute, from the current folder.
std::string FullPath(const char* path);
void SayCannotOpen(const std::string& fullPath, const OpenProblem& problem);
// The earlier recording was renamed to `keptAs` before the file was made
// anew. Not news for the desktop: it is what every start does.
void SayKept(const std::string& fullPath, const std::string& keptAs);
// A write failed with `error`; the file keeps `frames` whole frames.
void SayCannotWrite(const std::string& fullPath, int error, std::uint32_t frames);
// The disk is down to its `reserve` (disk_reserve.h): the recording stopped
// there, finished, with `frames` frames.
void SayReserveReached(const std::string& fullPath, std::uint64_t reserve, std::uint32_t frames);
// At the rate it grows, the recording reaches the `reserve` in `left`.
void SayTimeLeft(const std::string& fullPath, std::uint64_t reserve, std::chrono::seconds left);
// The disk does not keep up: frames are left out of the recording.
void SayFallingBehind(const std::string& fullPath);
// It kept up again; `frames` were left out meanwhile.
void SayCaughtUp(const std::string& fullPath, std::uint32_t frames);
// Closing gave up after `seconds` on a disk that did not answer; `frames`
// were not written.
void SayDidNotAnswer(const std::string& fullPath, long long seconds, std::uint32_t frames);
} // namespace avi
