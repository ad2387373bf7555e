/*
 * Picks the mode a source is asked for out of the caps it offers, and tells how that mode becomes
 * the delivered picture. Offered caps first pass through UsableSourceCaps(), which keeps the
 * structures this pipeline can take; choosing a mode and listing sizes both start from that
 * result. ChooseSourceMode() ranks a candidate for every size and structure, then narrows a copy
 * of the winner. DecoderFor() and ConvertedHere() read the mode to say whether a decoder is needed
 * and whether the DIB is made directly. The functions share no state beyond constants.
 */
#include "platform/capture/gstreamer/video_format.h"
#include "platform/capture/gstreamer/dib_frame.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <optional>
#include <string_view>
#include <tuple>

namespace {

// Stands in for the endless sizes of a range, and is the whole list for a source that names none.
constexpr FrameSize kCommonSizes[] = { { 160, 120 }, { 176, 144 }, { 320, 240 }, { 352, 288 }, { 640, 480 },
    { 800, 600 }, { 1024, 768 }, { 1280, 720 }, { 1280, 960 }, { 1920, 1080 } };

struct IntSpan {
    int min;
    int max;
    std::vector<int> values; // empty: every value in [min, max]
    bool contains(int v) const
    {
        return values.empty() ? v >= min && v <= max : std::find(values.begin(), values.end(), v) != values.end();
    }
};

// Reads an integer field as a fixed value, a range or a list. A fixed value comes back as a list
// of one, which is how AddSizes() and ChooseSourceMode() recognise it. A missing field, another
// type or a list without plain integers gives nothing.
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
        // The bounds stay unused here, as contains() looks only at the values once there are any.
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
    // A fixed size is taken even when it is not a common one. Otherwise only common sizes that fit
    // both spans are added: widths 16 to 800 with heights 16 to 600 give the first six of the
    // table.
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

// One percent lets 30000/1001 (29.97) answer a request for 30, while 25 does not. An offered rate
// of 0/1, which GStreamer uses for a variable rate, never matches.
bool Near(double offered, double wanted)
{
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
        // Reduces the request to lowest terms: 40000 microseconds a frame gives 25/1, and 33333
        // gives 1000000/33333. Callers come here only with a nonzero frame time, since `wanted` is
        // derived from it.
        int gcd = std::gcd(1000000, int(microSecPerFrame));
        return std::pair { 1000000 / gcd, int(microSecPerFrame) / gcd };
    }
    return std::nullopt;
}

bool IsRaw(const GstStructure* s)
{
    return gst_structure_has_name(s, "video/x-raw");
}

bool IsDirectFormat(const char* format)
{
    // Parsing the direct formats as caps lets GStreamer do the matching: the format is direct when
    // a structure naming it alone intersects them.
    CapsRef direct(gst_caps_from_string((std::string("video/x-raw,format=") + DibFrame::kDirectFormats).c_str()));
    GstStructure* own = gst_structure_new("video/x-raw", "format", G_TYPE_STRING, format, nullptr);
    bool taken = gst_structure_can_intersect(own, gst_caps_get_structure(direct.get(), 0));
    gst_structure_free(own);
    return taken;
}

// A source that makes any of several raw formats (a test source, a
// converting one) is asked for BGR where it makes it (the DIB is then its
// rows reversed), else for the first of them made into the DIB directly.
void PreferDirectFormat(GstStructure* mode)
{
    // A single fixed format leaves nothing to choose, so it stays as it is.
    const GValue* formats = gst_structure_get_value(mode, "format");
    if (!formats || !GST_VALUE_HOLDS_LIST(formats))
        return;
    const char* chosen = nullptr;
    for (guint i = 0; i < gst_value_list_get_size(formats); ++i) {
        const GValue* format = gst_value_list_get_value(formats, i);
        if (!G_VALUE_HOLDS_STRING(format))
            continue;
        // `name` points into the list that `mode` owns, so it is valid only until the field is
        // replaced.
        const char* name = g_value_get_string(format);
        if (std::string_view(name) == "BGR") {
            chosen = name;
            break;
        }
        // The first direct format is remembered, but the search goes on in case BGR comes later.
        if (!chosen && IsDirectFormat(name))
            chosen = name;
    }
    // The copy is needed because setting the field frees the list `chosen` points into. With no
    // direct format the list stays whole, for negotiation to settle.
    if (chosen)
        gst_structure_set(mode, "format", G_TYPE_STRING, std::string(chosen).c_str(), nullptr);
}

// Whether this one structure is decoded: MJPEG here (jpeg_to_dib.h), other
// compressed formats by an installed decoder.
bool Decodable(const GstStructure* s)
{
    if (gst_structure_has_name(s, "image/jpeg"))
        return true;
    GList* decoders = gst_element_factory_list_get_elements(GST_ELEMENT_FACTORY_TYPE_DECODER, GST_RANK_MARGINAL);
    // The caps take ownership of the copied structure, and `s` stays the caller's.
    CapsRef caps(gst_caps_new_full(gst_structure_copy(s), nullptr));
    // FALSE asks for an overlap only: a decoder counts even when it takes just part of what the
    // structure allows.
    GList* takers = gst_element_factory_list_filter(decoders, caps.get(), GST_PAD_SINK, FALSE);
    bool found = takers != nullptr;
    gst_plugin_feature_list_free(takers);
    gst_plugin_feature_list_free(decoders);
    return found;
}

// Memory a camera may offer besides plain memory (DMA buffers, GL
// textures) needs elements this pipeline does not have.
bool InPlainMemory(const GstCaps* caps, guint i)
{
    // The match is exact, so system memory combined with a further feature is turned down too.
    GstCapsFeatures* features = gst_caps_get_features(caps, i);
    return !features || gst_caps_features_is_any(features)
        || gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY);
}

// The sizes one structure offers: its own, or the request and the common
// sizes within its ranges.
std::vector<FrameSize> SizesOf(const GstStructure* s, FrameSize wanted)
{
    std::vector<FrameSize> sizes;
    auto widths = SpanOf(s, "width");
    auto heights = SpanOf(s, "height");
    if (!widths || !heights)
        return sizes;
    // The request goes in first, so that a range containing it can give exactly that size. When it
    // is also a common or fixed size it appears twice; the copies rank equal and the first is
    // kept.
    if (widths->contains(wanted.width) && heights->contains(wanted.height))
        sizes.push_back(wanted);
    AddSizes(s, sizes);
    return sizes;
}

// Falls back to the closest rate where RateNear() finds none, so that a mode can still be given a
// rate. Nothing comes back when the structure has no framerate, or a list without a positive one.
std::optional<std::pair<int, int>> NearestRate(const GstStructure* s, double wanted, unsigned microSecPerFrame)
{
    if (auto exact = RateNear(s, wanted, microSecPerFrame))
        return exact;
    const GValue* v = gst_structure_get_value(s, "framerate");
    if (!v)
        return std::nullopt;
    auto pair = [](const GValue* f) {
        return std::pair { gst_value_get_fraction_numerator(f), gst_value_get_fraction_denominator(f) };
    };
    if (GST_VALUE_HOLDS_FRACTION(v))
        return pair(v);
    if (GST_VALUE_HOLDS_LIST(v)) {
        std::optional<std::pair<int, int>> best;
        double bestDistance = 0;
        for (guint i = 0; i < gst_value_list_get_size(v); ++i) {
            const GValue* f = gst_value_list_get_value(v, i);
            if (!GST_VALUE_HOLDS_FRACTION(f) || RateOf(f) <= 0)
                continue;
            double distance = std::fabs(RateOf(f) - wanted);
            // On equal distance the earlier rate stays: for a request of 20, a list of 25 and 15
            // gives 25.
            if (!best || distance < bestDistance) {
                best = pair(f);
                bestDistance = distance;
            }
        }
        return best;
    }
    // RateNear() has already taken any request inside the range, so a range ending at 30/1 answers
    // 60 with 30/1.
    if (GST_VALUE_HOLDS_FRACTION_RANGE(v)) // the request lies outside: the nearer end
        return RateOf(gst_value_get_fraction_range_max(v)) < wanted ? pair(gst_value_get_fraction_range_max(v))
                                                                    : pair(gst_value_get_fraction_range_min(v));
    return std::nullopt;
}

// One size of one structure, as RankOf() compares them; `structure` is the index in the usable
// caps.
struct ModeCandidate {
    guint structure;
    FrameSize size;
    bool rateOffered;
    bool raw;
};

// Smaller is better: at or above the request before below it; the nearest
// size; the requested rate; raw before compressed.
auto RankOf(const ModeCandidate& c, FrameSize wanted)
{
    bool above = c.size.width >= wanted.width && c.size.height >= wanted.height;
    long long area = (long long)c.size.width * c.size.height;
    // Compared from left to right, so size outweighs rate. For 640x480, an offered 640x480 ranks
    // (0, 307200) and beats 800x600 at (0, 480000) even if only the latter has the rate. Below the
    // request the area is negated so that the larger wins: 352x288 at -101376 beats 320x240 at
    // -76800. The index comes last, so full ties go to the structure the source listed first.
    return std::tuple(above ? 0 : 1, above ? area : -area, c.rateOffered ? 0 : 1, c.raw ? 0 : 1, c.structure);
}

} // namespace

CapsRef capture::UsableSourceCaps(const GstCaps* sourceCaps)
{
    GstCaps* usable = gst_caps_new_empty();
    // Null or ANY caps have no structures to judge and give empty caps, never null.
    if (sourceCaps && !gst_caps_is_any(sourceCaps))
        for (guint i = 0; i < gst_caps_get_size(sourceCaps); ++i) {
            const GstStructure* s = gst_caps_get_structure(sourceCaps, i);
            // The structure is copied without its caps features, so one offered with any memory is
            // from here on asked for in plain memory.
            if (InPlainMemory(sourceCaps, i) && (IsRaw(s) || Decodable(s)))
                gst_caps_append_structure(usable, gst_structure_copy(s));
        }
    return CapsRef(usable);
}

CapsRef capture::ChooseSourceMode(const GstCaps* sourceCaps, FrameSize size, unsigned microSecPerFrame)
{
    CapsRef usable = capture::UsableSourceCaps(sourceCaps);
    // A frame time of 0 means no rate was asked for: rates then neither count in the ranking nor
    // get set.
    const double wanted = microSecPerFrame ? 1e6 / microSecPerFrame : 0;
    std::optional<ModeCandidate> best;
    for (guint i = 0; i < gst_caps_get_size(usable.get()); ++i) {
        const GstStructure* s = gst_caps_get_structure(usable.get(), i);
        bool rateOffered = wanted > 0 && RateNear(s, wanted, microSecPerFrame).has_value();
        for (FrameSize candidate : SizesOf(s, size)) {
            ModeCandidate c { i, candidate, rateOffered, IsRaw(s) };
            if (!best || RankOf(c, size) < RankOf(*best, size))
                best = c;
        }
    }
    // Null when no usable structure gives a size; DecoderFor() takes that as a source whose format
    // is not known yet.
    if (!best)
        return nullptr;
    // Copied because the structure belongs to `usable`, which is released on return. The caps made
    // below take ownership of the copy.
    GstStructure* mode = gst_structure_copy(gst_caps_get_structure(usable.get(), best->structure));
    // A compressed stream of any size comes from an encoder rather than a
    // camera, and it takes its size and rate from upstream: leave them be.
    auto widths = SpanOf(mode, "width");
    if (!best->raw && !(widths && widths->values.size() == 1))
        return CapsRef(gst_caps_new_full(mode, nullptr));
    gst_structure_set(mode, "width", G_TYPE_INT, best->size.width, "height", G_TYPE_INT, best->size.height, nullptr);
    if (best->raw)
        PreferDirectFormat(mode);
    // Any rate left open is narrowed to one here, even when the requested one is not offered.
    if (wanted > 0)
        if (auto rate = NearestRate(mode, wanted, microSecPerFrame))
            gst_structure_set(mode, "framerate", GST_TYPE_FRACTION, rate->first, rate->second, nullptr);
    return CapsRef(gst_caps_new_full(mode, nullptr));
}

std::string capture::DecoderFor(const GstCaps* mode)
{
    // Checked first, because null, empty and ANY caps have no first structure to read.
    if (!mode || gst_caps_is_empty(mode) || gst_caps_is_any(mode))
        return "decodebin"; // the source decides at run time; decodebin passes raw video through
    const GstStructure* s = gst_caps_get_structure(mode, 0);
    if (IsRaw(s))
        return "";
    if (gst_structure_has_name(s, "image/jpeg"))
        return ""; // made into the DIB at the sink
    return "decodebin";
}


std::vector<FrameSize> capture::OfferedFrameSizes(const GstCaps* sourceCaps)
{
    std::vector<FrameSize> sizes;
    CapsRef usable = capture::UsableSourceCaps(sourceCaps);
    for (guint i = 0; i < gst_caps_get_size(usable.get()); ++i)
        AddSizes(gst_caps_get_structure(usable.get(), i), sizes);
    // The common sizes are used only when nothing was found, never added to a source's own.
    if (sizes.empty()) // a source that cannot say (ANY until it streams): the pipeline scales anyway
        sizes.assign(std::begin(kCommonSizes), std::end(kCommonSizes));
    // Orders by area, then width. Two entries equal in both have the same height as well, so
    // duplicates end up side by side, which std::unique needs to remove them.
    std::sort(sizes.begin(), sizes.end(), [](FrameSize a, FrameSize b) {
        return std::pair(a.width * a.height, a.width) < std::pair(b.width * b.height, b.width);
    });
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

bool capture::ConvertedHere(const GstCaps* mode)
{
    // More than one structure leaves the format open, so nothing can be promised about the
    // conversion.
    if (!mode || gst_caps_is_any(mode) || gst_caps_get_size(mode) != 1)
        return false;
    const GstStructure* s = gst_caps_get_structure(mode, 0);
    if (gst_structure_has_name(s, "image/jpeg"))
        return true;
    const char* format = gst_structure_get_string(s, "format"); // null for a list
    return IsRaw(s) && format && IsDirectFormat(format);
}

// Square pixels are demanded along with the size. No framerate is named, so these caps leave the
// rate to the source's mode.
CapsRef capture::DeliveredCaps(FrameSize size)
{
    return CapsRef(gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT, size.width,
        "height", G_TYPE_INT, size.height, "pixel-aspect-ratio", GST_TYPE_FRACTION, 1, 1, nullptr));
}
