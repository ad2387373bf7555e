/*
 * Builds and runs a GStreamer pipeline ending in an appsink, from a textual description or a
 * device. Both factories finish in findParts, which fetches the named elements, hooks the bus and
 * sets up the sink. A caller then uses open, sourceCaps and setFormat, and play; halt stops the
 * stream with the source still open. The callbacks carry no frame or error: they wake the message
 * loop, and the data is fetched by polling tryPull and takeEnd.
 */
#include "platform/capture/capture_pipeline.h"
#include "platform/capture/capture_logging.h"
#include "platform/win_messages.h"

namespace {

// findParts looks the elements up by these names, so a name changed only here makes both factories
// fail.
constexpr const char* kTail =
    "videoconvert name=orvika_convert ! videoscale ! capsfilter name=orvika_format ! appsink name=orvika_sink";

GstFlowReturn OnNewSample(GstAppSink*, gpointer)
{
    WakeMessageLoop();
    return GST_FLOW_OK;
}

void OnEos(GstAppSink*, gpointer)
{
    WakeMessageLoop();
}

// Runs on whichever thread posts: keeps only what the capture loop looks
// at, and wakes it for that.
GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        WakeMessageLoop();
        return GST_BUS_PASS;
    }
    return GST_BUS_DROP;
}

// Takes only the two kinds of message takeEnd pops: anything but an end of stream is parsed as an
// error. The text is the posting element's name, the error and, if present, the debug detail in
// brackets.
std::string Describe(GstMessage* message)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS)
        return "end of stream";
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + TakeErrorMessage(error);
    if (debug)
        text += std::string(" (") + debug + ")";
    g_free(debug);
    return text;
}

} // namespace

// A new element has a floating reference; sinking it makes it this object's own, given back in the
// destructor.
CapturePipeline::CapturePipeline(GstElement* pipeline)
    : pipeline_(GST_ELEMENT(gst_object_ref_sink(pipeline)))
{
}

CapturePipeline::~CapturePipeline()
{
    // Must come first: going to NULL stops the streaming threads before the parts they use are
    // released, and GStreamer wants elements in NULL when they are disposed of. The parts below
    // may be null when findParts failed.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (bus_) {
        gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
        gst_object_unref(bus_);
    }
    if (sink_)
        gst_object_unref(sink_);
    if (filter_)
        gst_object_unref(filter_);
    if (convert_)
        gst_object_unref(convert_);
    gst_object_unref(pipeline_);
}

std::unique_ptr<CapturePipeline> CapturePipeline::FromDescription(const std::string& description, std::string& why)
{
    EnsureGstreamer();
    std::string text = description + " ! " + kTail;
    GError* error = nullptr;
    GstElement* element = gst_parse_launch_full(text.c_str(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!element || error) {
        why = TakeErrorMessage(error);
        if (element)
            gst_object_unref(element);
        return nullptr;
    }
    std::unique_ptr<CapturePipeline> pipeline(new CapturePipeline(element));
    return pipeline->findParts(why) ? std::move(pipeline) : nullptr;
}

std::unique_ptr<CapturePipeline> CapturePipeline::FromDevice(GstDevice* device, std::string& why)
{
    EnsureGstreamer();
    GstElement* source = gst_device_create_element(device, nullptr);
    if (!source) {
        why = "the device gives no source element";
        return nullptr;
    }
    GError* error = nullptr;
    // TRUE gives the bin a ghost pad for the converter's unlinked input, which the source is
    // linked to below.
    GstElement* tail = gst_parse_bin_from_description_full(kTail, TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!tail || error) {
        why = TakeErrorMessage(error);
        // No bin has taken the source yet, so its floating reference is sunk and dropped here.
        gst_object_unref(gst_object_ref_sink(source));
        if (tail)
            gst_object_unref(tail);
        return nullptr;
    }
    GstElement* element = gst_pipeline_new("orvika-capture");
    gst_bin_add_many(GST_BIN(element), source, tail, nullptr);
    // From here the pipeline owns source and tail, so the early return below frees them with it.
    std::unique_ptr<CapturePipeline> pipeline(new CapturePipeline(element));
    if (!gst_element_link(source, tail)) {
        why = "the camera's source does not link to the converter";
        return nullptr;
    }
    return pipeline->findParts(why) ? std::move(pipeline) : nullptr;
}

bool CapturePipeline::findParts(std::string& why)
{
    // The search goes into nested bins, so it also finds the parts inside the tail bin of
    // FromDevice. Each result is a reference of our own.
    convert_ = gst_bin_get_by_name(GST_BIN(pipeline_), "orvika_convert");
    filter_ = gst_bin_get_by_name(GST_BIN(pipeline_), "orvika_format");
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline_), "orvika_sink");
    sink_ = sink ? GST_APP_SINK(sink) : nullptr;
    if (!convert_ || !filter_ || !sink_) {
        why = "the pipeline lacks its converter, format filter or sink";
        return false;
    }
    bus_ = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus_, OnBusMessage, nullptr, nullptr);
    configureSink();
    return true;
}

void CapturePipeline::configureSink()
{
    // A few frames at most: the loop takes the newest as they come, and a
    // thread that falls behind loses old frames rather than growing a queue.
    gst_app_sink_set_max_buffers(sink_, 2);
    gst_app_sink_set_drop(sink_, TRUE);
    gst_app_sink_set_emit_signals(sink_, FALSE);
    // Frames are handed over as they arrive instead of being held until the clock reaches their
    // timestamps.
    g_object_set(sink_, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = OnEos;
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(sink_, &callbacks, nullptr, nullptr);
}

bool CapturePipeline::open(std::string& why)
{
    if (gst_element_set_state(pipeline_, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
        return true;
    // The reason is read before the change to NULL, on which a pipeline by default empties its
    // bus.
    why = pendingError();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return false;
}

// Asks the pad upstream of the converter, so the answer is not narrowed by the format filter.
// Without a pad it is "any", which excludes nothing.
CapsRef CapturePipeline::sourceCaps() const
{
    GstRef<GstPad> pad(gst_element_get_static_pad(convert_, "sink"));
    return CapsRef(pad ? gst_pad_peer_query_caps(pad.get(), nullptr) : gst_caps_new_any());
}

void CapturePipeline::setFormat(GstCaps* caps)
{
    g_object_set(filter_, "caps", caps, nullptr);
}

// True may also mean that the change is still under way; an error after that shows up in takeEnd.
bool CapturePipeline::play(std::string& why)
{
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return true;
    // Before halt, which throws away the messages this reads.
    why = pendingError();
    halt();
    return false;
}

void CapturePipeline::halt()
{
    gst_element_set_state(pipeline_, GST_STATE_READY);
    // An error or end of stream left over from this run would otherwise be taken for the end of
    // the next one.
    while (GstMessage* message = gst_bus_pop(bus_))
        gst_message_unref(message);
}

GstSample* CapturePipeline::tryPull()
{
    return gst_app_sink_try_pull_sample(sink_, 0);
}

// Popping removes the message, so an end is reported once; the caller has to remember it.
std::optional<std::string> CapturePipeline::takeEnd()
{
    GstMessage* message = gst_bus_pop_filtered(bus_, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS));
    if (!message)
        return std::nullopt;
    std::string why = Describe(message);
    gst_message_unref(message);
    return why;
}

std::string CapturePipeline::pendingError()
{
    std::optional<std::string> why = takeEnd();
    return why ? *why : "the pipeline refused to start";
}
