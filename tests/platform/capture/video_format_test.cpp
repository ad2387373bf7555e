// What the format dialog offers and which rate the pipeline asks of the
// source, from the capabilities a source reports.
#include "platform/capture/video_format.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

CapsRef Caps(const char* text)
{
    EnsureGstreamer();
    return CapsRef(gst_caps_from_string(text));
}

std::string SizesText(const std::vector<FrameSize>& sizes)
{
    std::string text;
    for (FrameSize s : sizes)
        text += std::to_string(s.width) + "x" + std::to_string(s.height) + " ";
    return text;
}

struct SizesCase {
    const char* name;
    const char* caps;
    const char* sizes;
};

class OfferedSizesTest : public ::testing::TestWithParam<SizesCase> {};

TEST_P(OfferedSizesTest, ListsTheSourceSizesSmallestFirst)
{
    CapsRef caps = Caps(GetParam().caps);
    EXPECT_EQ(SizesText(OfferedFrameSizes(caps.get())), GetParam().sizes);
}

INSTANTIATE_TEST_SUITE_P(Capture, OfferedSizesTest,
    ::testing::Values(
        SizesCase { "CameraModes",
            "image/jpeg,width=1280,height=720,framerate=30/1; video/x-raw,format=YUY2,width=640,height=480;"
            "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1",
            "640x480 1280x720 " },
        SizesCase { "FreeScaling", "video/x-raw,width=[1,2147483647],height=[1,2147483647]",
            "160x120 176x144 320x240 352x288 640x480 800x600 1024x768 1280x720 1280x960 1920x1080 " },
        SizesCase { "BoundedScaling", "video/x-raw,width=[160,640],height=[120,480]",
            "160x120 176x144 320x240 352x288 640x480 " },
        SizesCase { "ListedWidths", "video/x-raw,width={320,640},height=[200,500]", "320x240 640x480 " },
        SizesCase { "NothingKnown", "ANY",
            "160x120 176x144 320x240 352x288 640x480 800x600 1024x768 1280x720 1280x960 1920x1080 " }),
    [](const auto& info) { return std::string(info.param.name); });

struct RateCase {
    const char* name;
    const char* caps;
    unsigned microSecPerFrame;
    std::optional<std::pair<int, int>> rate; // none: left to the source
};

class DeliveredRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(DeliveredRateTest, AsksForTheRequestedRateOnlyWhenTheSourceHasIt)
{
    CapsRef source = Caps(GetParam().caps);
    CapsRef delivered = DeliveredCaps(source.get(), { 320, 240 }, GetParam().microSecPerFrame);

    const GstStructure* s = gst_caps_get_structure(delivered.get(), 0);
    EXPECT_STREQ(gst_structure_get_string(s, "format"), "BGR");
    int width = 0, height = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    int n = 0, d = 0;
    bool hasRate = gst_structure_get_fraction(s, "framerate", &n, &d);
    ASSERT_EQ(hasRate, GetParam().rate.has_value()) << CapsText(delivered.get());
    if (hasRate) {
        EXPECT_EQ(std::pair(n, d), *GetParam().rate);
    }
}

INSTANTIATE_TEST_SUITE_P(Capture, DeliveredRateTest,
    ::testing::Values(
        RateCase { "FixedRateMatches", "video/x-raw,framerate=30/1", 33334, std::pair(30, 1) },
        RateCase { "FixedRateDiffers", "video/x-raw,framerate=30/1", 66667, std::nullopt },
        RateCase { "ListHasIt", "video/x-raw,framerate={30/1,15/1}", 66667, std::pair(15, 1) },
        RateCase { "NtscRate", "video/x-raw,framerate=30000/1001", 33334, std::pair(30000, 1001) },
        RateCase { "RangeHoldsIt", "video/x-raw,framerate=[1/1,60/1]", 33334, std::pair(500000, 16667) },
        RateCase { "RangeTooSlow", "video/x-raw,framerate=[1/1,10/1]", 33334, std::nullopt },
        RateCase { "OtherStructureHasIt", "image/jpeg,framerate=5/1; video/x-raw,framerate=15/1", 66667,
            std::pair(15, 1) },
        RateCase { "NoRateKnown", "ANY", 33334, std::nullopt },
        RateCase { "NoRequest", "video/x-raw,framerate=[1/1,60/1]", 0, std::nullopt }),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
