// What the program tells the person at the desk through the desktop's
// notifications: one piece of news about one matter (a camera, the
// recording's file, the search for cameras). Each matter has one bubble on
// the desktop, which its later news updates in place.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace notify {

// The freedesktop notification urgencies, as the "urgency" hint's byte.
enum class Urgency : std::uint8_t { Low = 0, Normal = 1, Critical = 2 };

// Whether the news is a camera going away or coming back: a matter whose
// news turns often is flaky, and its bubble then says how often, quietly.
enum class Turn { None, Gone, Back };

struct News {
    // The matter the bubble is about: news of the same matter replaces
    // its bubble ("camera <name>", "recording <path>").
    std::string matter;
    // The subject of the matter in words (`Camera "USB Camera"`), for the
    // summary of a flaky one.
    std::string subject;
    std::string summary;
    // What happened in plain words; the time it happened goes in front.
    std::string body;
    Urgency urgency = Urgency::Normal;
    Turn turn = Turn::None;
    // The notification's "category" hint ("device.removed" ...), or empty.
    std::string category;
    // When it happened; Tell sets it to the moment it is told.
    std::chrono::system_clock::time_point when {};
};

} // namespace notify
