// Why a pipeline's stream ended by itself: the errors and ends of stream its
// bus is given, kept by whichever thread posts them (a camera's streaming
// thread, PipeWire's own loop thread) until the capture loop or the worker
// takes them. Nothing else from the bus is kept.
//
// The bus's handler owns a reference to the queue, let go by the bus when
// the handler is replaced and no post is still running it: a post already
// under way when its pipeline goes finds the queue still there.
#pragma once

#include "platform/capture/gstreamer/gst_refs.h"

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

struct StreamEnd {
    bool endOfStream = false;
    GQuark domain = 0; // of the error
    int code = 0;
    std::string text;  // element: message (debug details)
};

class StreamEnds {
public:
    // Installs a new queue as the bus's handler.
    static std::shared_ptr<StreamEnds> HandlerOf(GstBus* bus);
    ~StreamEnds();

    // The oldest end not yet taken, if there is one; never blocks.
    std::optional<StreamEnd> take();
    // The same, left for take().
    std::optional<StreamEnd> peek();
    void drop();

    // What a pipeline that refused to go on says: its pending error if it
    // posted one, else that it refused.
    StreamEnd refusal();

private:
    static GstBusSyncReply OnMessage(GstBus* bus, GstMessage* message, gpointer data);
    // Each message holds its source element: one kept by mistake keeps the
    // whole pipeline (its camera's descriptors and buffers) alive.
    std::mutex mutex_;
    std::deque<GstMessage*> ends_; // guarded
};
