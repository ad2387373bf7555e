// What the UI thread and the controls' thread share (ControlDesk): a slider's
// run of values coalesced into its latest without reordering the changes
// around it, a change already begun never replaced, and a call on a control
// that runs past its bound shown as not answering and said once.
#include "platform/capture/gstreamer/camera_controls.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

ControlDesk::Change SetTo(const std::string& name, int value)
{
    ControlDesk::Change change;
    change.kind = ControlDesk::Change::Set;
    change.values = { { name, value } };
    return change;
}

ControlDesk::Change ApplyAll()
{
    ControlDesk::Change change;
    change.kind = ControlDesk::Change::Apply;
    return change;
}

// The changes waiting, as "name=value#number" ("apply#number").
std::vector<std::string> Drain(ControlDesk& desk)
{
    std::vector<std::string> taken;
    while (auto change = desk.nextChange()) {
        std::string text = change->kind == ControlDesk::Change::Apply ? "apply" : "";
        for (const auto& [name, value] : change->values)
            text += name + "=" + std::to_string(value);
        taken.push_back(text + "#" + std::to_string(change->number));
    }
    return taken;
}

TEST(ControlDesk, ASlidersRunOfValuesComesDownToItsLatest)
{
    ControlDesk desk;
    for (int value : { 1, 2, 3 })
        desk.post(SetTo("gain", value));
    desk.post(SetTo("contrast", 5));
    desk.post(SetTo("gain", 4)); // after another control's: not merged over it
    desk.post(ApplyAll());
    const unsigned last = desk.post(SetTo("gain", 6));
    EXPECT_EQ(last, 7u);
    EXPECT_EQ(Drain(desk), (std::vector<std::string> { "gain=3#3", "contrast=5#4", "gain=4#5", "apply#6", "gain=6#7" }));
}

TEST(ControlDesk, AChangeBegunIsNotReplaced)
{
    ControlDesk desk;
    desk.post(SetTo("gain", 1));
    ASSERT_TRUE(desk.nextChange()); // being made
    desk.post(SetTo("gain", 2));
    EXPECT_EQ(Drain(desk), (std::vector<std::string> { "gain=2#2" }));
}

TEST(ControlDesk, ACallPastItsBoundShowsTheControlNotAnswering)
{
    ControlDesk desk;
    SourceControl gain;
    gain.name = "gain";
    gain.label = "Gain";
    desk.publish({ gain }, true, true, 0);
    const auto start = ControlDesk::Clock::now();
    desk.calling("gain", "Gain");
    std::string silent;
    PostedSettings::Snapshot early = desk.latest(start + 1s, 6s, silent);
    EXPECT_TRUE(early.controls[0].answering);
    EXPECT_TRUE(silent.empty());
    PostedSettings::Snapshot late = desk.latest(start + 7s, 6s, silent);
    EXPECT_FALSE(late.controls[0].answering);
    EXPECT_EQ(silent, "Gain");
    EXPECT_GT(late.serial, early.serial) << "a dialog that showed the earlier one would not look again";
    EXPECT_TRUE(desk.firstToSay("Gain"));
    EXPECT_FALSE(desk.firstToSay("Gain")) << "said twice";
    desk.calling({}, {});
    EXPECT_TRUE(desk.latest(start + 8s, 6s, silent).controls[0].answering);
}

TEST(ControlDesk, TakeWaitsForAChangeOrTheEnd)
{
    ControlDesk desk;
    EXPECT_FALSE(desk.nextChange(10ms));
    desk.post(SetTo("gain", 1));
    desk.finish();
    EXPECT_TRUE(desk.nextChange(10s)) << "the changes posted are made before the end";
    const auto t0 = ControlDesk::Clock::now();
    EXPECT_FALSE(desk.nextChange(10s));
    EXPECT_LT(ControlDesk::Clock::now() - t0, 5s) << "told to quit, it waited on";
}

} // namespace
