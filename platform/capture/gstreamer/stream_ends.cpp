#include "platform/capture/gstreamer/stream_ends.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/win_messages.h"

namespace {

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

void ReleaseHandler(gpointer data)
{
    delete static_cast<std::shared_ptr<StreamEnds>*>(data);
}

} // namespace

std::shared_ptr<StreamEnds> StreamEnds::HandlerOf(GstBus* bus)
{
    auto ends = std::make_shared<StreamEnds>();
    gst_bus_set_sync_handler(bus, OnMessage, new std::shared_ptr<StreamEnds>(ends), ReleaseHandler);
    return ends;
}

StreamEnds::~StreamEnds()
{
    drop();
}

// Runs on whichever thread posts: keeps only what the capture loop looks at,
// and only then wakes it. The bus itself would queue a message after this
// returns, so a loop woken from here could look before it is there and sleep
// on an end that never wakes it again.
GstBusSyncReply StreamEnds::OnMessage(GstBus*, GstMessage* message, gpointer data)
{
    if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR || GST_MESSAGE_TYPE(message) == GST_MESSAGE_EOS) {
        StreamEnds& ends = **static_cast<std::shared_ptr<StreamEnds>*>(data);
        {
            std::lock_guard lock(ends.mutex_);
            ends.ends_.push_back(gst_message_ref(message));
        }
        win::WakeMessageLoop();
    }
    gst_message_unref(message); // dropped: the handler's to release
    return GST_BUS_DROP;
}

void StreamEnds::drop()
{
    std::deque<GstMessage*> dropped;
    {
        std::lock_guard lock(mutex_);
        dropped.swap(ends_);
    }
    for (GstMessage* message : dropped)
        gst_message_unref(message);
}

std::optional<StreamEnd> StreamEnds::take()
{
    GstMessage* message = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (ends_.empty())
            return std::nullopt;
        message = ends_.front();
        ends_.pop_front();
    }
    StreamEnd end = Describe(message);
    gst_message_unref(message);
    return end;
}

std::optional<StreamEnd> StreamEnds::peek()
{
    GstMessage* message = nullptr;
    {
        std::lock_guard lock(mutex_);
        if (ends_.empty())
            return std::nullopt;
        message = gst_message_ref(ends_.front());
    }
    StreamEnd end = Describe(message);
    gst_message_unref(message);
    return end;
}

StreamEnd StreamEnds::refusal()
{
    if (std::optional<StreamEnd> end = take())
        return *end;
    StreamEnd refused;
    refused.text = "the pipeline refused to start";
    return refused;
}
