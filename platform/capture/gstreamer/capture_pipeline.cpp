#include "platform/capture/gstreamer/capture_pipeline.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/video_format.h"
#include "platform/win_messages.h"

namespace {

constexpr const char* kConvert = "videoscale ! videoconvert ! capsfilter name=orvika_format";

std::uint64_t PackSize(const GstCaps* delivered)
{
    int width = 0;
    int height = 0;
    if (delivered && !gst_caps_is_empty(delivered) && !gst_caps_is_any(delivered)) {
        const GstStructure* s = gst_caps_get_structure(delivered, 0);
        gst_structure_get_int(s, "width", &width);
        gst_structure_get_int(s, "height", &height);
    }
    return std::uint64_t(std::uint32_t(width)) << 32 | std::uint32_t(height);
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
    mode_ = gst_element_factory_make("capsfilter", "orvika_mode");
    gst_bin_add_many(GST_BIN(pipeline_), source_, mode_, convert_, sink_, nullptr);
    // The mode, and what lies between it and the sink, come with configure().
    if (!gst_element_link(source_, mode_)) {
        why = "the source does not link to the pipeline";
        return false;
    }
    delivered_ = gst_bin_get_by_name(GST_BIN(convert_), "orvika_format");
    bus_ = gst_element_get_bus(pipeline_);
    gst_bus_set_sync_handler(bus_, OnBusMessage, this, nullptr);
    configureSink();
    return true;
}

void CapturePipeline::configureSink()
{
    // Each frame is made as it comes, at once (no clock), and its buffer let
    // go; the sink keeps no last frame of its own. An end of stream reaches
    // the bus, which wakes the capture loop.
    g_object_set(sink_, "sync", FALSE, "enable-last-sample", FALSE, "signal-handoffs", TRUE, nullptr);
    g_signal_connect(sink_, "handoff", G_CALLBACK(OnHandoff), this);
}

// Runs on the streaming thread.
void CapturePipeline::OnHandoff(GstElement*, GstBuffer* buffer, GstPad* pad, gpointer self)
{
    static_cast<CapturePipeline*>(self)->make(buffer, pad);
}

void CapturePipeline::make(GstBuffer* buffer, GstPad* pad)
{
    lastFrame_.store(g_get_monotonic_time());
    int width = 0;
    int height = 0;
    if (direct_) {
        std::uint64_t size = size_.load();
        width = int(size >> 32);
        height = int(size & 0xffffffffu);
    }
    CapsRef caps(gst_pad_get_current_caps(pad));
    if (!maker_.assign(caps.get(), buffer, width, height)) {
        if (!maker_.mjpeg())
            qCInfo(lcCapture) << "dropped a frame that cannot be made into the picture:"
                              << capture::CapsText(caps.get()).c_str();
        return;
    }
    {
        std::lock_guard lock(framesMutex_);
        Made made;
        if (ready_.size() >= kWaiting) {
            made = std::move(ready_.front());
            ready_.pop_front();
        } else if (!spare_.empty()) {
            made = std::move(spare_.back());
            spare_.pop_back();
        }
        maker_.swapBytes(made.bytes);
        made.size = maker_.size();
        made.width = maker_.width();
        made.height = maker_.height();
        made.pts = GST_BUFFER_PTS(buffer);
        ready_.push_back(std::move(made));
    }
    if (wake_.load())
        win::WakeMessageLoop();
}

std::optional<MadeFrame> CapturePipeline::takeFrame()
{
    std::lock_guard lock(framesMutex_);
    if (ready_.empty())
        return std::nullopt;
    spare_.push_back(std::move(taken_));
    taken_ = std::move(ready_.front());
    ready_.pop_front();
    return MadeFrame { taken_.bytes.data(), taken_.size, taken_.width, taken_.height, taken_.pts };
}

bool CapturePipeline::hasFrames()
{
    std::lock_guard lock(framesMutex_);
    return !ready_.empty();
}

void CapturePipeline::dropFrames()
{
    std::lock_guard lock(framesMutex_);
    for (Made& made : ready_)
        spare_.push_back(std::move(made));
    ready_.clear();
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

void CapturePipeline::unlinkRoute()
{
    if (decoder_) {
        gst_element_unlink(mode_, decoder_);
        gst_element_unlink(decoder_, convert_);
        gst_element_set_state(decoder_, GST_STATE_NULL);
        gst_bin_remove(GST_BIN(pipeline_), decoder_);
        decoder_ = nullptr;
    } else if (linked_ && !direct_) {
        gst_element_unlink(mode_, convert_);
    }
    if (linked_)
        gst_element_unlink(direct_ ? mode_ : convert_, sink_);
    linked_ = false;
}

// mode ! sink for a mode made into the DIB here; mode ! [decoder] ! convert
// ! sink for every other.
bool CapturePipeline::route(const GstCaps* mode, std::string& why)
{
    const bool direct = capture::ConvertedHere(mode);
    const std::string factory = direct ? std::string() : capture::DecoderFor(mode);
    if (linked_ && direct == direct_ && factory == decoderFactory_)
        return true;
    unlinkRoute();
    direct_ = direct;
    decoderFactory_ = factory;
    if (direct) {
        linked_ = gst_element_link(mode_, sink_);
        return linked_ || (why = "the source does not link to the sink", false);
    }
    if (!gst_element_link(convert_, sink_)) {
        why = "the converter does not link to the sink";
        return false;
    }
    linked_ = true; // from here unlinkRoute() undoes the converter's link too
    if (factory.empty()) {
        if (!gst_element_link(mode_, convert_))
            return unlinkRoute(), why = "the source does not link to the converter", false;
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
            return unlinkRoute(), why = "the source does not link to the decoder", false;
        return true;
    }
    if (!gst_element_link_many(mode_, decoder_, convert_, nullptr))
        return unlinkRoute(), why = "the decoder does not link", false;
    return true;
}

bool CapturePipeline::configure(const GstCaps* mode, const GstCaps* delivered, std::string& why)
{
    g_object_set(mode_, "caps", mode, nullptr);
    setDelivered(delivered);
    return route(mode, why);
}

void CapturePipeline::setDelivered(const GstCaps* delivered)
{
    g_object_set(delivered_, "caps", delivered, nullptr);
    size_ = PackSize(delivered);
}

bool CapturePipeline::play(StreamEnd& why, bool wake)
{
    lastFrame_ = 0;
    wake_ = wake;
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
    dropFrames();
}

void CapturePipeline::close()
{
    closed_ = true;
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    dropEnds();
    dropFrames();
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
