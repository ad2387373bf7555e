#include "platform/capture/gstreamer/capture_pipeline.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/video_format.h"
#include "platform/win_messages.h"

namespace {

constexpr const char* kTail =
    "videoscale ! videoconvert ! capsfilter name=orvika_format ! appsink name=orvika_sink";

GstFlowReturn OnNewSample(GstAppSink*, gpointer lastFrame)
{
    static_cast<std::atomic<gint64>*>(lastFrame)->store(g_get_monotonic_time());
    win::WakeMessageLoop();
    return GST_FLOW_OK;
}

void OnEos(GstAppSink*, gpointer)
{
    win::WakeMessageLoop();
}

StreamEnd Describe(GstMessage* message)
{
    StreamEnd end;
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        end.endOfStream = true;
        end.text = "end of stream";
        return end;
    }
    GError* error = nullptr;
    gchar* debug = nullptr;
    gst_message_parse_error(message, &error, &debug);
    if (error) {
        end.domain = error->domain;
        end.code = error->code;
    }
    end.text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + capture::TakeErrorMessage(error);
    if (debug)
        end.text += std::string(" (") + debug + ")";
    g_free(debug);
    return end;
}

// A decodebin makes its source pad once it knows the stream.
void OnDecoderPad(GstElement*, GstPad* pad, gpointer tail)
{
    GstRef<GstPad> sink(gst_element_get_static_pad(GST_ELEMENT(tail), "sink"));
    if (sink && !gst_pad_is_linked(sink.get()))
        gst_pad_link(pad, sink.get());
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
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    if (bus_) {
        gst_bus_set_sync_handler(bus_, nullptr, nullptr, nullptr);
        gst_object_unref(bus_);
    }
    dropEnds();
    for (GstElement* element : { GST_ELEMENT(sink_), delivered_ })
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
    tail_ = gst_parse_bin_from_description_full(kTail, TRUE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, &error);
    if (!tail_ || error) {
        why = capture::TakeErrorMessage(error);
        if (tail_)
            gst_object_unref(gst_object_ref_sink(tail_));
        tail_ = nullptr;
        gst_object_unref(gst_object_ref_sink(source_));
        return false;
    }
    mode_ = gst_element_factory_make("capsfilter", "orvika_mode");
    gst_bin_add_many(GST_BIN(pipeline_), source_, mode_, tail_, nullptr);
    // The mode and the decoder between it and the tail come with configure().
    if (!gst_element_link(source_, mode_)) {
        why = "the source does not link to the pipeline";
        return false;
    }
    delivered_ = gst_bin_get_by_name(GST_BIN(tail_), "orvika_format");
    sink_ = GST_APP_SINK(gst_bin_get_by_name(GST_BIN(tail_), "orvika_sink"));
    bus_ = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus_, OnBusMessage, this, nullptr);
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
    g_object_set(sink_, "sync", FALSE, nullptr);
    GstAppSinkCallbacks callbacks {};
    callbacks.eos = OnEos;
    callbacks.new_sample = OnNewSample;
    gst_app_sink_set_callbacks(sink_, &callbacks, &lastFrame_, nullptr);
}

bool CapturePipeline::open(StreamEnd& why)
{
    if (gst_element_set_state(pipeline_, GST_STATE_READY) != GST_STATE_CHANGE_FAILURE)
        return true;
    why = pendingError();
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    return false;
}

CapsRef CapturePipeline::sourceCaps() const
{
    GstRef<GstPad> pad(FirstSourcePad(source_));
    return CapsRef(pad ? gst_pad_query_caps(pad.get(), nullptr) : gst_caps_new_any());
}

bool CapturePipeline::placeDecoder(const std::string& factory, std::string& why)
{
    if (linked_ && factory == decoderFactory_)
        return true;
    if (decoder_) {
        gst_element_unlink_many(mode_, decoder_, tail_, nullptr);
        gst_element_set_state(decoder_, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), decoder_);
        decoder_ = nullptr;
    } else if (linked_) {
        gst_element_unlink(mode_, tail_);
    }
    linked_ = false;
    decoderFactory_ = factory;
    if (factory.empty()) {
        linked_ = gst_element_link(mode_, tail_);
        return linked_ || (why = "the source does not link to the converter", false);
    }
    decoder_ = gst_element_factory_make(factory.c_str(), nullptr);
    if (!decoder_) {
        why = "no " + factory + " element (is its GStreamer plugin installed?)";
        return false;
    }
    gst_bin_add(GST_BIN(pipeline_), decoder_);
    gst_element_sync_state_with_parent(decoder_);
    if (factory == "decodebin") {
        g_signal_connect(decoder_, "pad-added", G_CALLBACK(OnDecoderPad), tail_);
        linked_ = gst_element_link(mode_, decoder_);
        return linked_ || (why = "the source does not link to the decoder", false);
    }
    linked_ = gst_element_link_many(mode_, decoder_, tail_, nullptr);
    return linked_ || (why = "the decoder does not link", false);
}

bool CapturePipeline::configure(const GstCaps* mode, const GstCaps* delivered, std::string& why)
{
    g_object_set(mode_, "caps", mode, nullptr);
    g_object_set(delivered_, "caps", delivered, nullptr);
    return placeDecoder(capture::DecoderFor(mode), why);
}

void CapturePipeline::setDelivered(const GstCaps* delivered)
{
    g_object_set(delivered_, "caps", delivered, nullptr);
}

bool CapturePipeline::play(StreamEnd& why)
{
    lastFrame_ = 0;
    if (gst_element_set_state(pipeline_, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE)
        return true;
    why = pendingError();
    halt();
    return false;
}

void CapturePipeline::halt()
{
    if (closed_)
        return;
    gst_element_set_state(pipeline_, GST_STATE_READY);
    dropEnds();
}

void CapturePipeline::close()
{
    closed_ = true;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    dropEnds();
}

GstSample* CapturePipeline::tryPull()
{
    return gst_app_sink_try_pull_sample(sink_, 0);
}

// Runs on whichever thread posts: keeps only what the capture loop looks
// at, and only then wakes it. The bus itself would queue a message after
// this returns, so a loop woken from here could look before it is there
// and sleep on an end that never wakes it again. A dropped message is the
// handler's to release: each one holds its source element, so one kept by
// mistake keeps the whole pipeline (its camera's descriptors and buffers)
// alive after it is closed.
GstBusSyncReply CapturePipeline::OnBusMessage(GstBus*, GstMessage* message, gpointer self)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        auto* pipeline = static_cast<CapturePipeline*>(self);
        {
            std::lock_guard lock(pipeline->endsMutex_);
            pipeline->ends_.push_back(gst_message_ref(message));
        }
        win::WakeMessageLoop();
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
}

void CapturePipeline::dropEnds()
{
    std::deque<GstMessage*> dropped;
    {
        std::lock_guard lock(endsMutex_);
        dropped.swap(ends_);
    }
    for (GstMessage* message : dropped)
        gst_message_unref(message);
}

std::optional<StreamEnd> CapturePipeline::takeEnd()
{
    GstMessage* message = nullptr;
    {
        std::lock_guard lock(endsMutex_);
        if (ends_.empty())
            return std::nullopt;
        message = ends_.front();
        ends_.pop_front();
    }
    StreamEnd end = Describe(message);
    gst_message_unref(message);
    return end;
}

std::optional<StreamEnd> CapturePipeline::peekEnd()
{
    GstMessage* message = nullptr;
    {
        std::lock_guard lock(endsMutex_);
        if (ends_.empty())
            return std::nullopt;
        message = gst_message_ref(ends_.front());
    }
    StreamEnd end = Describe(message);
    gst_message_unref(message);
    return end;
}

StreamEnd CapturePipeline::pendingError()
{
    std::optional<StreamEnd> end = takeEnd();
    if (end)
        return *end;
    StreamEnd refused;
    refused.text = "the pipeline refused to start";
    return refused;
}
