// What the format dialog offers and which rate the pipeline asks of the
// source, from the capabilities a source reports.
#include "platform/capture/gstreamer/video_format.h"
#include "platform/capture/gstreamer/gst_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// Turns capability strings into GStreamer caps, hands them to the capture functions and compares
// the answers, mostly as plain text, so that no camera is needed. Caps builds the input, while
// SizesText and ModeText flatten results into strings that the parameterised tables can spell out.
// The first table covers the frame sizes offered, the second the one mode chosen for a 320x240
// request. The single tests after them cover the decoder, the delivered format and which formats
// are converted without GStreamer. Caps starts GStreamer before it parses, because reading a caps
// string relies on the types that registers.
CapsRef Caps(const char* text)
{
    capture::EnsureGstreamer();
    return CapsRef(gst_caps_from_string(text));
}

// Each size is followed by a space, the last one too, so the expected strings end in a space and
// an empty list gives an empty string.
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
    EXPECT_EQ(SizesText(capture::OfferedFrameSizes(caps.get())), GetParam().sizes);
}

// CameraModes names 1280x720 twice, first as JPEG, yet expects it once and after 640x480: sizes
// are merged across formats and sorted. Where the source gives ranges, a fixed set of ten common
// sizes is cut to what fits: [160,640] by [120,480] keeps five and loses 800x600. ListedWidths
// drops 352x288, whose height lies in [200,500] but whose width is not in the list. ANY restricts
// nothing, so all ten are offered.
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

// The mode a connection opens, for the 320x240 it delivers at 30 frames a
// second. "none": the source is left to choose.
struct ModeCase {
    const char* name;
    const char* caps;
    // The frame time asked for: 33334 is just under 30 frames a second, 100000 is 10, and 0 asks
    // for no particular rate.
    unsigned microSecPerFrame;
    const char* mode; // media width height rate
};

// Reads the first structure only. A width or height that is still a range leaves its 0 in place,
// so a mode whose size was not fixed shows as 0x0 and fails the comparison.
std::string ModeText(const GstCaps* mode)
{
    if (!mode)
        return "none";
    const GstStructure* s = gst_caps_get_structure(mode, 0);
    int width = 0, height = 0, n = 0, d = 0;
    gst_structure_get_int(s, "width", &width);
    gst_structure_get_int(s, "height", &height);
    std::string text = std::string(gst_structure_get_name(s)) + " " + std::to_string(width) + "x"
        + std::to_string(height);
    // A missing rate, or one that is still a range or list, adds nothing to the text, so a case
    // that expects a rate also proves that it was fixed to one value.
    if (gst_structure_get_fraction(s, "framerate", &n, &d))
        text += " " + std::to_string(n) + "/" + std::to_string(d);
    return text;
}

class SourceModeTest : public ::testing::TestWithParam<ModeCase> {};

TEST_P(SourceModeTest, OpensTheNearestModeAtOrAboveTheFormat)
{
    CapsRef source = Caps(GetParam().caps);
    CapsRef mode = capture::ChooseSourceMode(source.get(), { 320, 240 }, GetParam().microSecPerFrame);
    // The full caps go into the failure message because ModeText leaves out the pixel format.
    EXPECT_EQ(ModeText(mode.get()), GetParam().mode) << capture::CapsText(mode.get());
}

// Listed from the largest down, so simply taking the first entry would fail. Only the 1280x720
// mode runs at 10 frames a second, which lets the 100000 case set an exact rate against the exact
// size.
constexpr const char* kThreeRawModes = "video/x-raw,format=YUY2,width=1280,height=720,framerate=10/1;"
                                       "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
                                       "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1";

// Size decides first, then rate, then raw over JPEG. At 100000 the 320x240 mode still wins at
// 30/1, though 1280x720 has the exact 10/1; at one size, JPEG at 30/1 beats raw at 5/1. If all
// sizes are too small, the largest is taken. An open rate range gives the request itself,
// 1000000/33334 reduced to 500000/16667, while a range ending at 10/1 gives 10/1. NTSC's
// 30000/1001, about 29.97, is accepted although it is slightly slower than asked.
INSTANTIATE_TEST_SUITE_P(Capture, SourceModeTest,
    ::testing::Values(
        ModeCase { "ThreeRawModes", kThreeRawModes, 33334, "video/x-raw 320x240 30/1" },
        ModeCase { "MjpegOnly", "image/jpeg,width=1280,height=720,framerate=30/1", 33334, "image/jpeg 1280x720 30/1" },
        ModeCase { "NearestAbove", "video/x-raw,format=YUY2,width=1920,height=1080,framerate=30/1;"
                                   "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1",
            33334, "video/x-raw 640x480 30/1" },
        ModeCase { "OnlyBelow", "video/x-raw,format=YUY2,width=160,height=120,framerate=30/1;"
                                "video/x-raw,format=YUY2,width=176,height=144,framerate=30/1",
            33334, "video/x-raw 176x144 30/1" },
        ModeCase { "RawBeforeMjpegAtOneSize", "image/jpeg,width=320,height=240,framerate=30/1;"
                                             "video/x-raw,format=YUY2,width=320,height=240,framerate=30/1",
            33334, "video/x-raw 320x240 30/1" },
        ModeCase { "RateBeforeRaw", "video/x-raw,format=YUY2,width=320,height=240,framerate=5/1;"
                                    "image/jpeg,width=320,height=240,framerate=30/1",
            33334, "image/jpeg 320x240 30/1" },
        ModeCase { "SmallerSizeBeforeRate", kThreeRawModes, 100000, "video/x-raw 320x240 30/1" },
        ModeCase { "NoSuchRateTakesTheNearest", "video/x-raw,format=YUY2,width=320,height=240,framerate={15/1,5/1}",
            33334, "video/x-raw 320x240 15/1" },
        ModeCase { "NtscRate", "video/x-raw,width=320,height=240,framerate=30000/1001", 33334,
            "video/x-raw 320x240 30000/1001" },
        ModeCase { "FreeScalingTakesTheFormatItself", "video/x-raw,format={RGB,UYVY},width=[1,2147483647],"
                                                      "height=[1,2147483647],framerate=[0/1,2147483647/1]",
            33334, "video/x-raw 320x240 500000/16667" },
        ModeCase { "RangeTooSlow", "video/x-raw,width=[1,4096],height=[1,4096],framerate=[1/1,10/1]", 33334,
            "video/x-raw 320x240 10/1" },
        ModeCase { "NoRequest", "video/x-raw,width=640,height=480,framerate=30/1", 0, "video/x-raw 640x480 30/1" },
        ModeCase { "NothingKnown", "ANY", 33334, "none" },
        ModeCase { "NothingDecodable", "video/x-orvika-unknown,width=320,height=240", 33334, "none" }),
    [](const auto& info) { return std::string(info.param.name); });

// An empty name means that no decoder element is called for, which holds for JPEG as well as raw
// video. Null caps, where the source chooses for itself, get the general decoder because the
// format is not known beforehand.
TEST(SourceMode, DecoderFollowsTheMode)
{
    EXPECT_EQ(capture::DecoderFor(Caps("video/x-raw,format=YUY2,width=320,height=240").get()), "");
    EXPECT_EQ(capture::DecoderFor(Caps("image/jpeg,width=320,height=240").get()), "");
    EXPECT_EQ(capture::DecoderFor(Caps("video/x-h264,width=320,height=240").get()), "decodebin");
    EXPECT_EQ(capture::DecoderFor(nullptr), "decodebin");
}

TEST(SourceMode, OnlyWhatThePipelineTakesIsOffered)
{
    // The first two entries must drop out: one has an unknown media type, the other is raw video
    // but in DMABuf memory. The two that remain come back in size order, the reverse of their
    // order here.
    CapsRef source = Caps("video/x-orvika-unknown,width=1920,height=1080; video/x-raw(memory:DMABuf),width=1280,"
                          "height=720; image/jpeg,width=800,height=600; video/x-raw,width=640,height=480");
    EXPECT_EQ(SizesText(capture::OfferedFrameSizes(source.get())), "640x480 800x600 ");
}

TEST(SourceMode, DeliveredIsBgrAtTheChosenSize)
{
    capture::EnsureGstreamer(); // the caps' fraction type is GStreamer's
    CapsRef delivered = capture::DeliveredCaps({ 640, 480 });
    // The whole string is compared, so the order of the fields counts too. No framerate appears:
    // the delivered caps leave the rate open.
    EXPECT_EQ(capture::CapsText(delivered.get()), "video/x-raw, format=(string)BGR, width=(int)640, height=(int)480, "
                                         "pixel-aspect-ratio=(fraction)1/1");
}

// The camera formats the DIB is made of directly reach the sink as they
// are; every other format is made BGR by GStreamer.
TEST(SourceMode, DirectFormatsAndMjpegAreConvertedHere)
{
    // Some rows leave out the size because only the media type and pixel format decide. UYVY is
    // expected to be false although it packs the same samples as YUY2 in another byte order, so
    // the exact format matters.
    const std::pair<const char*, bool> cases[] = {
        { "video/x-raw,format=YUY2,width=320,height=240", true },
        { "video/x-raw,format=NV12,width=1280,height=720", true },
        { "video/x-raw,format=I420", true },
        { "video/x-raw,format=Y42B", true },
        { "video/x-raw,format=Y444", true },
        { "image/jpeg,width=1280,height=720", true },
        { "image/jpeg,width=1280,height=720,sof-marker={ 0, 1 }", true }, // an encoder's caps, not fixed
        { "video/x-raw,format=UYVY,width=320,height=240", false },
        { "video/x-raw,format=GRAY8,width=320,height=240", false },
        { "video/x-raw,format=RGB,width=320,height=240", false },
        { "video/x-h264,width=1280,height=720", false },
    };
    for (auto [text, here] : cases)
        EXPECT_EQ(capture::ConvertedHere(Caps(text).get()), here) << text;
    // One direct format in the list is not enough, since the source could still settle on UYVY.
    EXPECT_FALSE(capture::ConvertedHere(Caps("video/x-raw,format={ YUY2, UYVY }").get())) << "not one mode";
    EXPECT_FALSE(capture::ConvertedHere(nullptr)) << "the source's own choice";
}

// A source that makes any of several raw formats is asked for BGR if it
// makes it, else for the first one made into the DIB directly; one that
// offers neither keeps its list.
TEST(SourceMode, AFormatListGivesItsFirstDirectFormat)
{
    // The second member is the format the chosen mode must have, or nullptr where the list must
    // survive. In the third row BGR wins although I420 stands before it; in the first, NV12 wins
    // over YUY2 only by its place in the list.
    const std::pair<const char*, const char*> cases[] = {
        { "video/x-raw,format={ RGB, NV12, YUY2 },width=320,height=240,framerate=30/1", "NV12" },
        { "video/x-raw,format={ I420, YUY2 },width=[1,4096],height=[1,4096],framerate=30/1", "I420" },
        { "video/x-raw,format={ I420, BGR, YUY2 },width=320,height=240,framerate=30/1", "BGR" },
        { "video/x-raw,format=UYVY,width=320,height=240,framerate=30/1", "UYVY" },
        { "video/x-raw,format={ RGB, UYVY },width=320,height=240,framerate=30/1", nullptr },
    };
    for (auto [offered, chosen] : cases) {
        // The offered caps are a temporary that is gone after this statement, so the chosen mode
        // has to stay valid without them.
        CapsRef mode = capture::ChooseSourceMode(Caps(offered).get(), { 320, 240 }, 33334);
        ASSERT_TRUE(mode) << offered;
        const GstStructure* s = gst_caps_get_structure(mode.get(), 0);
        if (chosen) {
            // A format that is still a list is not a string and reads as null, so this also fails
            // when the choice was not narrowed to one.
            EXPECT_STREQ(gst_structure_get_string(s, "format"), chosen) << offered;
        } else {
            EXPECT_TRUE(GST_VALUE_HOLDS_LIST(gst_structure_get_value(s, "format"))) << offered;
            EXPECT_FALSE(capture::ConvertedHere(mode.get())) << offered;
        }
    }
}

} // namespace
