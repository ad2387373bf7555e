// The desktop's notification of each line said of a camera
// (camera_problems.h): what it means in plain words, for the person at the
// desk. One bubble per camera, which its later news updates: "is back"
// replaces "was unplugged".
#pragma once

#include "platform/notify/news.h"

#include <string>

namespace capture {
// The news of the line `camera "<camera>" <what>`.
notify::News CameraNews(const std::string& camera, const std::string& what);
notify::News NoCameraNews();
// The news of those lines, to the desktop.
void NoticeCameraProblem(const std::string& camera, const std::string& what);
void NoticeNoCameraFound();
} // namespace capture
