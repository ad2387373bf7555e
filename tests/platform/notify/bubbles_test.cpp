// The bubbles' bookkeeping without a bus: which bubble each piece of news
// updates, what waits for the service's answer, and what a camera that keeps
// coming and going says.
#include "platform/notify/bubbles.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using notify::Bubble;
using notify::Bubbles;
using notify::News;
using notify::Turn;
using notify::Urgency;
using Clock = std::chrono::system_clock;
using std::chrono::seconds;

// The times are shown in UTC here, whatever the zone of the one who runs the
// tests.
class BubblesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* zone = std::getenv("TZ");
        savedZone_ = zone ? std::optional<std::string>(zone) : std::nullopt;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override
    {
        if (savedZone_)
            setenv("TZ", savedZone_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

    // 2026-03-02 14:02:10 UTC, and `later` seconds after.
    static Clock::time_point At(int later = 0) { return Clock::from_time_t(1772460130) + seconds(later); }

    static News Camera(Turn turn, int at, const std::string& name = "USB Camera")
    {
        News news;
        news.matter = "camera " + name;
        news.subject = "Camera \"" + name + "\"";
        news.summary = news.subject + (turn == Turn::Gone ? " was unplugged" : turn == Turn::Back ? " is back" : " is busy");
        news.body = turn == Turn::Gone ? "Unplugged." : turn == Turn::Back ? "Back." : "Busy.";
        news.turn = turn;
        news.when = At(at);
        return news;
    }

    static News Recording(const std::string& summary, Urgency urgency, int at)
    {
        News news;
        news.matter = "recording /home/u/Test.avi";
        news.subject = "The recording";
        news.summary = summary;
        news.body = summary + ".";
        news.urgency = urgency;
        news.when = At(at);
        return news;
    }

    // Sends the news and answers it at once with `id`, as a service does.
    Bubble Shown(const News& news, std::uint32_t id)
    {
        std::optional<Bubble> bubble = bubbles.Add(news);
        EXPECT_TRUE(bubble) << news.summary << ": held, with no answer awaited";
        EXPECT_FALSE(bubbles.Answered(news.matter, id)) << "a bubble waited that was never held";
        return bubble.value_or(Bubble {});
    }

    Bubbles bubbles;

private:
    std::optional<std::string> savedZone_;
};

TEST_F(BubblesTest, EachMatterHasOneBubbleThatItsNewsReplaces)
{
    struct Step {
        News news;
        std::uint32_t answer; // the id the service gives (0: an error)
        std::uint32_t replaces;
    };
    const std::vector<Step> steps = {
        { Camera(Turn::Gone, 0), 5, 0 },
        { Recording("The disk is falling behind", Urgency::Normal, 1), 6, 0 },
        { Camera(Turn::Back, 2), 5, 5 },                                    // back replaces unplugged
        { Recording("The disk has caught up", Urgency::Normal, 3), 6, 6 }, // caught up replaces falling behind
        { Camera(Turn::Gone, 4, "Other Camera"), 7, 0 },                    // another camera, another bubble
        { Camera(Turn::None, 5), 9, 5 },  // the bubble was closed: the service makes a new one, 9
        { Camera(Turn::Gone, 6), 0, 9 },  // the service failed to answer: its last id stays
        { Camera(Turn::Back, 7), 9, 9 },
    };
    for (std::size_t i = 0; i < steps.size(); ++i) {
        Bubble bubble = Shown(steps[i].news, steps[i].answer);
        EXPECT_EQ(bubble.replaces, steps[i].replaces) << "step " << i << ": " << steps[i].news.summary;
        EXPECT_EQ(bubble.summary, steps[i].news.summary) << "step " << i;
    }
}

TEST_F(BubblesTest, NewsWaitsForTheAnswerAboutItsBubbleAndOnlyTheLatestGoes)
{
    std::optional<Bubble> first = bubbles.Add(Camera(Turn::Gone, 0));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->replaces, 0u);
    // Sent before the service said which bubble the first made: it would
    // make a second bubble. It waits, and the one after it takes its place.
    EXPECT_FALSE(bubbles.Add(Camera(Turn::Back, 1)));
    EXPECT_FALSE(bubbles.Add(Camera(Turn::Gone, 2)));
    // Another matter does not wait for this one's answer.
    std::optional<Bubble> other = bubbles.Add(Recording("The recording stopped", Urgency::Critical, 2));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->urgency, Urgency::Critical);

    std::optional<Bubble> next = bubbles.Answered("camera USB Camera", 12);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->replaces, 12u);
    EXPECT_EQ(next->summary, "Camera \"USB Camera\" was unplugged");
    EXPECT_EQ(next->body, "14:02:12 \u2014 Unplugged.");
    // It waits for its own answer in turn; after that nothing is left.
    EXPECT_FALSE(bubbles.Add(Camera(Turn::Back, 3)));
    std::optional<Bubble> last = bubbles.Answered("camera USB Camera", 0); // no answer in time
    ASSERT_TRUE(last);
    EXPECT_EQ(last->replaces, 12u);
    EXPECT_FALSE(bubbles.Answered("camera USB Camera", 12));
    EXPECT_FALSE(bubbles.Answered("camera never told", 3));
}

TEST_F(BubblesTest, TheTimeItHappenedComesFirstAndUrgencyStays)
{
    Bubble failed = Shown(Recording("The recording stopped", Urgency::Critical, 3725), 1);
    EXPECT_EQ(failed.body, "15:04:15 \u2014 The recording stopped.");
    EXPECT_EQ(failed.urgency, Urgency::Critical);
    EXPECT_FALSE(failed.quiet);
}

// A camera unplugged every 10 s and back 5 s later: the first two returns
// are news with a sound; from the third within the minute the bubble says
// how often since when, quietly, on its goings too.
TEST_F(BubblesTest, AFlakyCameraIsSaidQuietlyWithHowOftenSinceWhen)
{
    struct Expected {
        bool quiet;
        const char* summary;
        const char* body;
    };
    const std::vector<Expected> expected = {
        { false, "Camera \"USB Camera\" was unplugged", "14:02:10 \u2014 Unplugged." },
        { false, "Camera \"USB Camera\" is back", "14:02:15 \u2014 Back." },
        { false, "Camera \"USB Camera\" was unplugged", "14:02:20 \u2014 Unplugged." },
        { false, "Camera \"USB Camera\" is back", "14:02:25 \u2014 Back." },
        { false, "Camera \"USB Camera\" was unplugged", "14:02:30 \u2014 Unplugged." },
        { true, "Camera \"USB Camera\" keeps coming and going",
            "14:02:35 \u2014 Back. It was unplugged 3 times since 14:02:10." },
        { true, "Camera \"USB Camera\" keeps coming and going",
            "14:02:40 \u2014 Unplugged. It was unplugged 4 times since 14:02:10." },
    };
    for (std::size_t i = 0; i < expected.size(); ++i) {
        Bubble bubble = Shown(Camera(i % 2 ? Turn::Back : Turn::Gone, int(i) * 5), 4);
        EXPECT_EQ(bubble.quiet, expected[i].quiet) << "news " << i;
        EXPECT_EQ(bubble.urgency, expected[i].quiet ? Urgency::Low : Urgency::Normal) << "news " << i;
        EXPECT_EQ(bubble.summary, expected[i].summary) << "news " << i;
        EXPECT_EQ(bubble.body, expected[i].body) << "news " << i;
    }
    // A refusal in between is news of its own, said as it is.
    Bubble busy = Shown(Camera(Turn::None, 42), 4);
    EXPECT_FALSE(busy.quiet);
    EXPECT_EQ(busy.summary, "Camera \"USB Camera\" is busy");
    // Still flaky a while later, the count going on.
    Bubble back = Shown(Camera(Turn::Back, 90), 4);
    EXPECT_TRUE(back.quiet);
    EXPECT_EQ(back.body, "14:03:40 \u2014 Back. It was unplugged 4 times since 14:02:10.");
    // After a calm minute an unplug is news with a sound again, a new count
    // beginning with it.
    Bubble gone = Shown(Camera(Turn::Gone, 90 + 61), 4);
    EXPECT_FALSE(gone.quiet);
    EXPECT_EQ(gone.summary, "Camera \"USB Camera\" was unplugged");
    for (int i = 1; i <= 5; ++i)
        gone = Shown(Camera(i % 2 ? Turn::Back : Turn::Gone, 151 + i * 5), 4);
    EXPECT_TRUE(gone.quiet);
    EXPECT_EQ(gone.body, "14:05:06 \u2014 Back. It was unplugged 3 times since 14:04:41.");
}

// Three returns within the minute make a camera flaky, and no fewer: turns
// 15 s apart bring the third return 60 s after the first, 16 s apart 64 s.
TEST_F(BubblesTest, FlakyTakesThreeReturnsWithinTheMinute)
{
    struct Case {
        int apart;
        int firstQuiet; // the first quiet news (-1: none)
    };
    for (Case c : { Case { 15, 5 }, Case { 16, -1 } }) {
        Bubbles fresh;
        for (int i = 0; i < 10; ++i) {
            std::optional<Bubble> bubble = fresh.Add(Camera(i % 2 ? Turn::Back : Turn::Gone, i * c.apart));
            ASSERT_TRUE(bubble);
            fresh.Answered(bubble->matter, 1);
            const bool quiet = c.firstQuiet >= 0 && i >= c.firstQuiet;
            EXPECT_EQ(bubble->quiet, quiet) << c.apart << " s apart, news " << i << ": " << bubble->body;
        }
    }
}

TEST_F(BubblesTest, TwoCamerasAreCountedApart)
{
    for (int i = 0; i < 5; ++i) {
        Shown(Camera(i % 2 ? Turn::Back : Turn::Gone, i * 5, "A"), 1);
        Bubble b = Shown(Camera(i % 2 ? Turn::Back : Turn::Gone, i * 5 + 1, "B"), 2);
        EXPECT_FALSE(b.quiet) << "news " << i;
    }
    Bubble a = Shown(Camera(Turn::Back, 30, "A"), 1);
    EXPECT_TRUE(a.quiet);
    EXPECT_EQ(a.body, "14:02:40 \u2014 Back. It was unplugged 3 times since 14:02:10.");
}

} // namespace
