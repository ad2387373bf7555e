#include "platform/capture/gstreamer/capture_pipeline.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/video_format.h"

#include <string_view>

namespace {

constexpr const char* kConvert = "videoscale ! videoconvert ! capsfilter name=orvika_format";

void SizeOf(const GstCaps* delivered, int& width, int& height)
{
    width = 0;
    height = 0;
    if (delivered && !gst_caps_is_empty(delivered) && !gst_caps_is_any(delivered)) {
        const GstStructure* s = gst_caps_get_structure(delivered, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
    }
}

// PipeWire's source hands out frames that point into PipeWire's own mapping of
// the camera's buffers, and PipeWire unmaps them as soon as the camera's node
// goes (an unplug, the camera program ending), whichever element is still
// reading the frame: a camera unplugged while a frame was on its way through
// the conversion ended the program. Told to copy, the source copies each
// frame while it holds PipeWire's lock, so every frame it hands on is ours.
// It costs one copy of each frame.
void CopyPipeWireFrames(GstElement* element)
{
    GstElementFactory* factory = gst_element_get_factory(element);
    GParamSpec* copy = g_object_class_find_property(G_OBJECT_GET_CLASS(element), "always-copy");
    if (factory && copy && copy->value_type == G_TYPE_BOOLEAN
        && std::string_view(GST_OBJECT_NAME(factory)) == "pipewiresrc")
        g_object_set(element, "always-copy", TRUE, nullptr);
}

// Every PipeWire source of the camera's source, which may be a bin made from
// a description.
void CopyPipeWireFramesIn(GstElement* source)
{
    if (!GST_IS_BIN(source)) {
        CopyPipeWireFrames(source);
        return;
    }
    GstIterator* elements = gst_bin_iterate_recurse(GST_BIN(source));
    gst_iterator_foreach(
        elements, [](const GValue* item, gpointer) { CopyPipeWireFrames(GST_ELEMENT(g_value_get_object(item))); },
        nullptr);
    gst_iterator_free(elements);
}

// A decodebin makes its source pad once it knows the stream.
void OnDecoderPad(GstElement*, GstPad* pad, gpointer tail)
{
    GstRef<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(tail), "sink"));
    if (sink && !gst_pad_is_linked(sink.get()))
        gst_pad_link(pad, sink.get());
}

// The first non-empty string property `name` of the source or, for a bin,
// of an element in it.
std::string StringProperty(GstElement* element, const char* name)
{
    GParamSpec* spec = g_object_class_find_property(G_OBJECT_GET_CLASS(element), name);
    if (spec && spec->value_type == G_TYPE_STRING && (spec->flags & G_PARAM_READABLE)) {
        gchar* value = nullptr;
        g_object_get(element, name, &value, nullptr);
        std::string found = value ? value : "";
        g_free(value);
        if (!found.empty())
            return found;
    }
    if (!GST_IS_BIN(element))
        return {};
    std::string found;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(element));
    GValue item = G_VALUE_INIT;
    while (found.empty() && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        found = StringProperty(GST_ELEMENT(g_value_get_object(&item)), name);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return found;
}

GstPad* FirstSourcePad(GstElement* element)
{
    GstIterator* it = gst_element_iterate_src_pads(element);
    GValue item = G_VALUE_INIT;
    GstPad* pad = nullptr;
    if (gst_iterator_next(it, &item) == GST_ITERATOR_OK)
        pad = GST_PAD(g_value_dup_object(&item));
    g_value_unset(&item);
    gst_iterator_free(it);
    return pad;
}

} // namespace

CapturePipeline::CapturePipeline(GstElement* pipeline, GstElement* source)
    : pipeline_(GST_ELEMENT(gst_object_ref_sink(pipeline)))
    , source_(source)
{
}

CapturePipeline::~CapturePipeline()
{
    change(GST_STATE_NULL, CameraCall::Closing);
    if (bus_) {
        // The queue goes with the bus's last post that still runs the handler.
        gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
        gst_object_unref(bus_);
    }
    for (GstElement* element : { sink_, delivered_, convert_ })
        if (element)
            gst_object_unref(element);
    gst_object_unref(pipeline_);
}

std::unique_ptr<CapturePipeline> CapturePipeline::FromDescription(const std::string& description, std::string& why)
{
    capture::EnsureGstreamer();
    // The identity lets a description end in caps, as gst-launch-1.0 takes
    // it ("videotestsrc ! video/x-raw,width=640"), and gives a decodebin's
    // late pad something to link to.
    std::string text = description + " ! identity silent=true";
    GError* error = nullptr;
    GstElement* source = gst_parse_bin_from_description_full(text.c_str(), TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!source || error) {
        why = capture::TakeErrorMessage(error);
        if (source)
            gst_object_unref(gst_object_ref_sink(source));
        return nullptr;
    }
    std::unique_ptr<CapturePipeline> pipeline(new CapturePipeline(gst_pipeline_new("orvika-capture"), source));
    return pipeline->build(why) ? std::move(pipeline) : nullptr;
}

std::unique_ptr<CapturePipeline> CapturePipeline::FromDevice(GstDevice* device, std::string& why)
{
    capture::EnsureGstreamer();
    GstElement* source = gst_device_create_element(device, nullptr);
    if (!source) {
        why = "the device gives no source element";
        return nullptr;
    }
    return FromSource(source, why);
}

std::unique_ptr<CapturePipeline> CapturePipeline::FromV4l2Node(const std::string& path, std::string& why)
{
    capture::EnsureGstreamer();
    GstElement* source = gst_element_factory_make("v4l2src", nullptr);
    if (!source) {
        why = "no v4l2src element (gstreamer1.0-plugins-good)";
        return nullptr;
    }
    g_object_set(source, "device", path.c_str(), nullptr);
    return FromSource(source, why);
}

std::unique_ptr<CapturePipeline> CapturePipeline::FromSource(GstElement* source, std::string& why)
{
    std::unique_ptr<CapturePipeline> pipeline(new CapturePipeline(gst_pipeline_new("orvika-capture"), source));
    return pipeline->build(why) ? std::move(pipeline) : nullptr;
}

bool CapturePipeline::build(std::string& why)
{
    GError* error = nullptr;
    GstElement* convert = gst_parse_bin_from_description_full(kConvert, TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    GstElement* sink = gst_element_factory_make("fakesink", "orvika_sink");
    if (!convert || error || !sink) {
        why = error ? capture::TakeErrorMessage(error) : "no fakesink element (GStreamer's core elements)";
        for (GstElement* element : { convert, sink })
            if (element)
                gst_object_unref(gst_object_ref_sink(element));
        gst_object_unref(gst_object_ref_sink(source_));
        return false;
    }
    convert_ = GST_ELEMENT(gst_object_ref(convert));
    sink_ = GST_ELEMENT(gst_object_ref(sink));
    CopyPipeWireFramesIn(source_);
    mode_ = gst_element_factory_make("capsfilter", "orvika_mode");
    gst_bin_add_many(GST_BIN(pipeline_), source_, mode_, convert_, sink_, nullptr);
    // The mode, and what lies between it and the sink, come with configure().
    if (!gst_element_link(source_, mode_)) {
        why = "the source does not link to the pipeline";
        return false;
    }
    delivered_ = gst_bin_get_by_name(GST_BIN(convert_), "orvika_format");
    bus_ = gst_element_get_bus(pipeline_);
    ends_ = StreamEnds::HandlerOf(bus_);
    // Each frame is made as it comes, at once (no clock), and its buffer let
    // go; the sink keeps no last frame of its own. An end of stream reaches
    // the bus, which wakes the capture loop.
    g_object_set(sink_, "sync", FALSE, "enable-last-sample", FALSE, "signal-handoffs", TRUE, nullptr);
    frames_ = FrameHandoff::ConnectTo(sink_);
    return true;
}

GstStateChangeReturn CapturePipeline::change(GstState state, CameraCall call)
{
    CallWatch::Scope watched(calls_.get(), call);
    return gst_element_set_state(pipeline_, state);
}

std::string CapturePipeline::deviceNode() const
{
    std::string device = StringProperty(source_, "device");
    return device.rfind("/dev/", 0) == 0 ? device : std::string();
}

bool CapturePipeline::open(StreamEnd& why)
{
    if (change(GST_STATE_READY, CameraCall::Opening) != GST_STATE_CHANGE_FAILURE)
        return true;
    why = ends_->refusal();
    change(GST_STATE_NULL, CameraCall::Closing);
    return false;
}

// v4l2src tells its driver's card name while the device is open.
std::string CapturePipeline::cardName() const
{
    return StringProperty(source_, "device-name");
}

CapsRef CapturePipeline::sourceCaps() const
{
    GstRef<GstPad> pad(FirstSourcePad(source_));
    return CapsRef(pad ? gst_pad_query_caps(pad.get(), nullptr) : gst_caps_new_any());
}

void CapturePipeline::unlinkRoute()
{
    if (decoder_) {
        gst_element_unlink(mode_, decoder_);
        gst_element_unlink(decoder_, convert_);
        gst_element_set_state(decoder_, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), decoder_);
        decoder_ = nullptr;
    } else if (linked_ && !sinkTaken_) {
        gst_element_unlink(mode_, convert_);
    }
    if (linked_)
        gst_element_unlink(sinkTaken_ ? mode_ : convert_, sink_);
    linked_ = false;
}

bool CapturePipeline::routeFailed(std::string& why, const char* reason)
{
    unlinkRoute();
    why = reason;
    return false;
}

// mode ! sink for a mode made into the DIB here; mode ! [decoder] ! convert
// ! sink for every other.
bool CapturePipeline::route(const GstCaps* mode, std::string& why)
{
    const bool sinkTakes = capture::ConvertedHere(mode);
    const std::string factory = sinkTakes ? std::string() : capture::DecoderFor(mode);
    if (linked_ && sinkTakes == sinkTaken_ && factory == decoderFactory_)
        return true;
    unlinkRoute();
    sinkTaken_ = sinkTakes;
    decoderFactory_ = factory;
    if (sinkTakes) {
        linked_ = gst_element_link(mode_, sink_);
        if (!linked_)
            why = "the source does not link to the sink";
        return linked_;
    }
    if (!gst_element_link(convert_, sink_)) {
        why = "the converter does not link to the sink";
        return false;
    }
    linked_ = true; // from here unlinkRoute() undoes the converter's link too
    if (factory.empty()) {
        if (!gst_element_link(mode_, convert_))
            return routeFailed(why, "the source does not link to the converter");
        return true;
    }
    decoder_ = gst_element_factory_make(factory.c_str(), nullptr);
    if (!decoder_) {
        unlinkRoute();
        why = "no " + factory + " element (is its GStreamer plugin installed?)";
        return false;
    }
    gst_bin_add(GST_BIN(pipeline_), decoder_);
    gst_element_sync_state_with_parent(decoder_);
    if (factory == "decodebin") {
        g_signal_connect(decoder_, "pad-added", G_CALLBACK(OnDecoderPad), convert_);
        if (!gst_element_link(mode_, decoder_))
            return routeFailed(why, "the source does not link to the decoder");
        return true;
    }
    if (!gst_element_link_many(mode_, decoder_, convert_, nullptr))
        return routeFailed(why, "the decoder does not link");
    return true;
}

bool CapturePipeline::configure(const GstCaps* mode, const GstCaps* delivered, std::string& why)
{
    g_object_set(mode_, "caps", mode, nullptr);
    bool routed = route(mode, why);
    setDelivered(delivered);
    return routed;
}

// A frame the sink takes from the camera is made at the delivered size; one
// GStreamer's converter made already has it.
void CapturePipeline::setDelivered(const GstCaps* delivered)
{
    g_object_set(delivered_, "caps", delivered, nullptr);
    int width = 0;
    int height = 0;
    if (sinkTaken_)
        SizeOf(delivered, width, height);
    frames_->makeAt(width, height);
}

bool CapturePipeline::play(StreamEnd& why, bool wake)
{
    frames_->clearLastFrameTime();
    frames_->wakeOnEachFrame(wake);
    if (change(GST_STATE_PLAYING, CameraCall::Starting) != GST_STATE_CHANGE_FAILURE)
        return true;
    why = ends_->refusal();
    halt();
    return false;
}

void CapturePipeline::halt()
{
    if (closed_)
        return;
    change(GST_STATE_READY, CameraCall::Stopping);
    ends_->drop();
    frames_->drop();
}

void CapturePipeline::close()
{
    closed_ = true;
    change(GST_STATE_NULL, CameraCall::Closing);
    ends_->drop();
    frames_->drop();
}
