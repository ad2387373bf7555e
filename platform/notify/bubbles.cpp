/*
 * Turns news into desktop bubbles, keeping one Matter of state per matter name. Add words the news
 * through Made and hands the bubble out, or parks it while an answer is due; Answered stores the
 * service's id and releases the parked bubble under it. A matter therefore has at most one
 * unanswered bubble at a time.
 */
#include "platform/notify/bubbles.h"

#include <ctime>

std::string notify::TimeOfDay(std::chrono::system_clock::time_point when)
{
    const std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local {};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

notify::Bubble notify::Bubbles::Made(Matter& m, const News& news)
{
    if (news.turn == Turn::Gone) {
        // A camera gone after a calm while starts a new run.
        if (m.unplugs == 0 || news.when - m.lastTurn > kFlakyWithin) {
            m.unplugs = 0;
            m.since = news.when;
            m.returns.clear();
            m.flaky = false;
        }
        ++m.unplugs;
        m.lastTurn = news.when;
    } else if (news.turn == Turn::Back) {
        m.returns.push_back(news.when);
        // Returns at 0, 25 and 50 seconds leave three entries and make the camera flaky; at 0, 40
        // and 80 the first is dropped and two remain.
        while (!m.returns.empty() && news.when - m.returns.front() > kFlakyWithin)
            m.returns.pop_front();
        // Once set, flaky lasts until a Gone that follows a long enough calm.
        if (int(m.returns.size()) >= kFlakyReturns)
            m.flaky = true;
        m.lastTurn = news.when;
    }
    Bubble bubble;
    bubble.matter = news.matter;
    bubble.summary = news.summary;
    bubble.body = TimeOfDay(news.when) + " \u2014 " + news.body;
    bubble.urgency = news.urgency;
    bubble.category = news.category;
    if (news.turn != Turn::None && m.flaky) {
        bubble.summary = news.subject + " keeps coming and going";
        bubble.body += " It was unplugged " + std::to_string(m.unplugs) + (m.unplugs == 1 ? " time" : " times")
            + " since " + TimeOfDay(m.since) + ".";
        bubble.urgency = Urgency::Low;
        bubble.quiet = true;
    }
    return bubble;
}

std::optional<notify::Bubble> notify::Bubbles::Add(const News& news)
{
    Matter& m = matters_[news.matter];
    // Runs even when the bubble will only be parked, so a turn whose bubble is overwritten by
    // later news still counts towards the run.
    Bubble bubble = Made(m, news);
    if (m.awaiting) {
        m.waiting = std::move(bubble);
        return std::nullopt;
    }
    m.awaiting = true;
    bubble.replaces = m.id;
    return bubble;
}

std::optional<notify::Bubble> notify::Bubbles::Answered(const std::string& matter, std::uint32_t id)
{
    auto found = matters_.find(matter);
    if (found == matters_.end())
        return std::nullopt;
    Matter& m = found->second;
    if (id != 0)
        m.id = id;
    m.awaiting = false;
    if (!m.waiting)
        return std::nullopt;
    Bubble next = std::move(*m.waiting);
    m.waiting.reset();
    m.awaiting = true;
    // Filled in only now, because the answer may have just changed the id.
    next.replaces = m.id;
    return next;
}
