/*
 * Turns the caps a source advertises into a list of frame sizes, and a chosen size and frame time
 * into the caps to request. For sizes, SpanOf reads each axis, AddSizes pairs the axes structure
 * by structure, and the result is sorted and stripped of duplicates. For rates, OfferedRate walks
 * the structures in caps order and RateNear stops at the first acceptable rate. The functions keep
 * no state between calls.
 */
#include "platform/capture/video_format.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>

namespace {

constexpr FrameSize kCommonSizes[] = { { 160, 120 }, { 176, 144 }, { 320, 240 }, { 352, 288 }, { 640, 480 },
    { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1280, 960 }, { 1920, 1080 } };

// A non-empty list decides alone: SpanOf leaves min and max at 0 for a GStreamer list, so they
// must not be read then.
struct IntSpan {
    int min;
    int max;
    std::vector<int> values; // empty: every value in [min, max]
    bool contains(int v) const
    {
        return values.empty() ? v >= min && v <= max : std::find(values.begin(), values.end(), v) != values.end();
    }
};

std::optional<IntSpan> SpanOf(const GstStructure* s, const char* field)
{
    const GValue* v = gst_structure_get_value(s, field);
    if (!v)
        return std::nullopt;
    if (G_VALUE_HOLDS_INT(v))
        return IntSpan { g_value_get_int(v), g_value_get_int(v), { g_value_get_int(v) } };
    if (GST_VALUE_HOLDS_INT_RANGE(v))
        return IntSpan { gst_value_get_int_range_min(v), gst_value_get_int_range_max(v), {} };
    if (GST_VALUE_HOLDS_LIST(v)) {
        IntSpan span { 0, 0, {} };
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* item = gst_value_list_get_value(v, i);
            if (G_VALUE_HOLDS_INT(item))
                span.values.push_back(g_value_get_int(item));
        }
        if (!span.values.empty())
            return span;
    }
    return std::nullopt;
}

void AddSizes(const GstStructure* s, std::vector<FrameSize>& sizes)
{
    auto widths = SpanOf(s, "width");
    auto heights = SpanOf(s, "height");
    if (!widths || !heights)
        return;
    // One value on both axes is a fixed size, kept even if it is not a common one, such as
    // 1600x1200. Otherwise each common size is tested axis by axis: widths {640, 1280} with
    // heights {480, 720} give 640x480 and 1280x720.
    if (widths->values.size() == 1 && heights->values.size() == 1) {
        sizes.push_back({ widths->values[0], heights->values[0] });
        return;
    }
    for (FrameSize common : kCommonSizes)
        if (widths->contains(common.width) && heights->contains(common.height))
            sizes.push_back(common);
}

double RateOf(const GValue* fraction)
{
    return double(gst_value_get_fraction_numerator(fraction)) / gst_value_get_fraction_denominator(fraction);
}

bool Near(double offered, double wanted)
{
    // The tolerance lets broadcast rates match: 33333 microseconds asks for about 30.0003, and
    // 30000/1001 (about 29.97) differs by 0.03, well within 0.3.
    return offered > 0 && std::fabs(offered - wanted) <= wanted * 0.01;
}

// A rate the structure offers near `wanted` frames a second: one of its own
// fixed rates, or the exact request when it lies in a range.
std::optional<std::pair<int, int>> RateNear(const GstStructure* s, double wanted, unsigned microSecPerFrame)
{
    const GValue* v = gst_structure_get_value(s, "framerate");
    if (!v)
        return std::nullopt;
    auto fixed = [&](const GValue* f) -> std::optional<std::pair<int, int>> {
        if (GST_VALUE_HOLDS_FRACTION(f) && Near(RateOf(f), wanted))
            return std::pair { gst_value_get_fraction_numerator(f), gst_value_get_fraction_denominator(f) };
        return std::nullopt;
    };
    if (GST_VALUE_HOLDS_FRACTION(v))
        return fixed(v);
    if (GST_VALUE_HOLDS_LIST(v)) {
        for (guint i = 0; i < gst_value_list_get_size(v); ++i)
            if (auto rate = fixed(gst_value_list_get_value(v, i)))
                return rate;
        return std::nullopt;
    }
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) {
        double low = RateOf(gst_value_get_fraction_range_min(v));
        double high = RateOf(gst_value_get_fraction_range_max(v));
        if (wanted < low || wanted > high)
            return std::nullopt;
        // Reduces the fraction without rounding the request: 40000 microseconds gives a gcd of
        // 40000 and so 25/1, while 33333 shares no factor and stays 1000000/33333.
        int gcd = std::gcd(1000000, int(microSecPerFrame));
        return std::pair { 1000000 / gcd, int(microSecPerFrame) / gcd };
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> OfferedRate(const GstCaps* caps, unsigned microSecPerFrame)
{
    if (!caps || microSecPerFrame == 0 || gst_caps_is_any(caps))
        return std::nullopt;
    const double wanted = 1e6 / microSecPerFrame;
    for (guint i = 0; i < gst_caps_get_size(caps); ++i)
        if (auto rate = RateNear(gst_caps_get_structure(caps, i), wanted, microSecPerFrame))
            return rate;
    return std::nullopt;
}

} // namespace

std::vector<FrameSize> OfferedFrameSizes(const GstCaps* sourceCaps)
{
    std::vector<FrameSize> sizes;
    if (sourceCaps && !gst_caps_is_any(sourceCaps))
        for (guint i = 0; i < gst_caps_get_size(sourceCaps); ++i)
            AddSizes(gst_caps_get_structure(sourceCaps, i), sizes);
    // Also reached when no common size fits the advertised ranges, so the caller never gets an
    // empty list.
    if (sizes.empty()) // a source that cannot say yet (pads made later): the converter scales anyway
        sizes.assign(std::begin(kCommonSizes), std::end(kCommonSizes));
    std::sort(sizes.begin(), sizes.end(), [](FrameSize a, FrameSize b) {
        // Width breaks ties between equal areas, so 300x400 comes before 400x300. Equal sizes
        // therefore end up side by side, which std::unique needs to remove them all.
        return std::pair(a.width * a.height, a.width) < std::pair(b.width * b.height, b.width);
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

CapsRef DeliveredCaps(const GstCaps* sourceCaps, FrameSize size, unsigned microSecPerFrame)
{
    GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT,
        size.width, "height", G_TYPE_INT, size.height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr);
    if (auto rate = OfferedRate(sourceCaps, microSecPerFrame))
        gst_caps_set_simple(caps, "framerate", GST_TYPE_FRACTION, rate->first, rate->second, nullptr);
    return CapsRef(caps);
}
