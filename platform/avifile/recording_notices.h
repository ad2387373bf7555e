// The desktop's notification of each line said of the recording
// (file_problems.h), in plain words: one bubble per file, which its later
// news updates ("caught up" replaces "falling behind"). A recording refused
// or failed is urgent.
#pragma once

#include "platform/notify/news.h"

#include <string>

namespace avi {
// `why` the file cannot be recorded into ("Permission denied", "it is a
// FIFO, not a regular file").
notify::News RefusedNews(const std::string& fullPath, const std::string& why);
// A write failed for `why`; `kept`: what the file keeps ("the file keeps its
// first 35 frames").
notify::News WriteFailedNews(const std::string& fullPath, const std::string& why, const std::string& kept);
// The disk is down to `kept` ("1 GiB kept free for other programs").
notify::News ReserveReachedNews(const std::string& fullPath, const std::string& kept, const std::string& frames);
// `when`: "about 9 minutes".
notify::News TimeLeftNews(const std::string& fullPath, const std::string& kept, const std::string& when);
notify::News FallingBehindNews(const std::string& fullPath);
// `notWritten`: "12 frames were not written".
notify::News CaughtUpNews(const std::string& fullPath, const std::string& notWritten);
notify::News DidNotAnswerNews(const std::string& fullPath, long long seconds, const std::string& notWritten);
// The news, to the desktop.
void Notice(notify::News news);
} // namespace avi
