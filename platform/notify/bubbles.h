// The bookkeeping of the program's bubbles on the desktop, without the bus:
// which bubble a piece of news updates, what a flaky camera's bubble says,
// and what waits while the notification service has not yet said which
// bubble it made. Used on one thread (the notices' own).
#pragma once

#include "platform/notify/news.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>

namespace notify {

// A notification to send: the Notify call's arguments that are the
// program's to choose each time.
struct Bubble {
    std::string matter;
    // The service's id of the matter's bubble (0: a new bubble).
    std::uint32_t replaces = 0;
    std::string summary;
    std::string body;
    Urgency urgency = Urgency::Normal;
    // Shown without a sound (and at low urgency, which desktops show
    // without a banner): a camera that keeps coming and going.
    bool quiet = false;
    std::string category;
};

// A camera is flaky once it came back this many times within this long;
// its run of comings and goings ends after as long without one.
inline constexpr int kFlakyReturns = 3;
inline constexpr std::chrono::seconds kFlakyWithin { 60 };

// "14:02:10": the local time of day of `when`.
std::string TimeOfDay(std::chrono::system_clock::time_point when);

class Bubbles {
public:
    // The bubble to send for the news; or nothing while the matter's last
    // bubble waits for the service's answer, and then this one (the latest
    // news of the matter) goes when the answer comes, to update that bubble.
    std::optional<Bubble> Add(const News& news);
    // The service answered for the matter's bubble: its id, or 0 when it did
    // not (an error, no service, no answer in time), which keeps the id it
    // had. Gives the bubble that waited for the answer, if any.
    std::optional<Bubble> Answered(const std::string& matter, std::uint32_t id);

private:
    struct Matter {
        std::uint32_t id = 0;
        bool awaiting = false;
        std::optional<Bubble> waiting;
        // The current run of comings and goings.
        int unplugs = 0;
        std::chrono::system_clock::time_point since {}, lastTurn {};
        std::deque<std::chrono::system_clock::time_point> returns;
        bool flaky = false;
    };
    Bubble Made(Matter& matter, const News& news);
    std::map<std::string, Matter> matters_;
};

} // namespace notify
