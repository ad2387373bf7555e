/*
 * A connection reads once what its source offers, then builds the pipeline's caps from that, the
 * chosen size and the frame interval, again whenever start() or the format dialog changes one.
 * Frames are pulled from the pipeline, copied into a single reused buffer and stamped in
 * milliseconds. The end of a stream is remembered until the next start().
 */
#include "platform/capture/gst_connection.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/format_dialog.h"
#include "platform/capture/source_controls.h"

std::unique_ptr<GstCaptureConnection> GstCaptureConnection::Open(std::unique_ptr<CapturePipeline> pipeline,
    std::string& why)
{
    if (!pipeline->open(why))
        return nullptr;
    // Asked once, while nothing streams: a camera answers with everything it
    // can do only before a format is fixed.
    CapsRef caps = pipeline->sourceCaps();
    qCInfo(lcCapture) << "source offers" << CapsText(caps.get()).c_str();
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<GstCaptureConnection>(new GstCaptureConnection(std::move(pipeline), std::move(caps)));
}

GstCaptureConnection::GstCaptureConnection(std::unique_ptr<CapturePipeline> pipeline, CapsRef sourceCaps)
    : pipeline_(std::move(pipeline))
    , sourceCaps_(std::move(sourceCaps))
{
    // The interval is still 0 here; start() sets the caller's before the stream plays.
    applyFormat();
}

void GstCaptureConnection::applyFormat()
{
    CapsRef caps = DeliveredCaps(sourceCaps_.get(), size_, microSecPerFrame_);
    pipeline_->setFormat(caps.get());
}

bool GstCaptureConnection::start(const CAPTUREPARMS& settings)
{
    microSecPerFrame_ = settings.dwRequestMicroSecPerFrame;
    applyFormat();
    ended_ = false;
    started_ = std::chrono::steady_clock::now();
    std::string why;
    if (pipeline_->play(why))
        return true;
    qCInfo(lcCapture) << "capture pipeline did not start:" << why.c_str();
    return false;
}

DWORD GstCaptureConnection::timeOf(GstSample* sample) const
{
    // The PTS counts nanoseconds: 1,500,000,000 divided by GST_MSECOND (1,000,000) gives 1500 ms.
    GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
    if (GST_CLOCK_TIME_IS_VALID(pts)) // running time, which starts at 0 with the sequence
        return DWORD(pts / GST_MSECOND);
    // A buffer without a timestamp gets the time since start(), read as it is pulled.
    auto since = std::chrono::steady_clock::now() - started_;
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::optional<CapturedFrame> GstCaptureConnection::nextFrame()
{
    GstSample* sample = pipeline_->tryPull();
    if (!sample)
        return std::nullopt;
    // Both the copy and the time need the sample, so it is released only after them, and before
    // the check so that a dropped frame is released too.
    bool copied = frame_.assign(sample);
    DWORD time = timeOf(sample);
    gst_sample_unref(sample);
    if (!copied) {
        qCInfo(lcCapture) << "dropped a frame that is not BGR video";
        return std::nullopt;
    }
    // The result points into frame_, whose bytes the next assign() may overwrite or move.
    return CapturedFrame { frame_.data(), frame_.size(), time };
}

bool GstCaptureConnection::ended()
{
    if (ended_)
        return true;
    if (auto why = pipeline_->takeEnd()) {
        qCInfo(lcCapture) << "capture stream ended:" << why->c_str();
        ended_ = true;
    }
    return ended_;
}

void GstCaptureConnection::stop()
{
    pipeline_->halt();
}

bool GstCaptureConnection::formatDialog()
{
    auto choice = AskVideoFormat(OfferedFrameSizes(sourceCaps_.get()), { size_, kDeliveredBitCount });
    if (!choice)
        return false;
    size_ = choice->size;
    applyFormat(); // a running stream renegotiates; the next frames have the new size
    return true;
}

bool GstCaptureConnection::sourceDialog()
{
    SourceControls controls(pipeline_->pipeline());
    auto values = AskSourceSettings(controls.describe());
    if (!values)
        return false;
    controls.apply(*values);
    return true;
}
