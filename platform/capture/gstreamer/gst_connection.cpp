#include "platform/capture/gstreamer/gst_connection.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/dialogs/format_dialog.h"
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/source_controls.h"

#include <unistd.h>

namespace {

bool Gone(const GstDriver& driver)
{
    return !driver.devicePath().empty() && access(driver.devicePath().c_str(), F_OK) != 0;
}

std::unique_ptr<CapturePipeline> OpenPipeline(const GstDriver& driver, std::string& why)
{
    std::unique_ptr<CapturePipeline> pipeline = driver.makePipeline(why);
    if (!pipeline)
        return nullptr;
    StreamEnd end;
    if (pipeline->open(end))
        return pipeline;
    why = capture::ProblemOf(end, Gone(driver));
    return nullptr;
}

CapsRef Ref(const GstCaps* caps)
{
    return CapsRef(caps ? gst_caps_ref(const_cast<GstCaps*>(caps)) : nullptr);
}

std::string SizesText(const std::vector<FrameSize>& sizes)
{
    std::string text;
    for (FrameSize s : sizes)
        text += (text.empty() ? "" : ", ") + std::to_string(s.width) + "x" + std::to_string(s.height);
    return text;
}

} // namespace

std::unique_ptr<GstCaptureConnection> GstCaptureConnection::Open(std::shared_ptr<GstDriver> driver, std::string& why)
{
    std::unique_ptr<CapturePipeline> pipeline = OpenPipeline(*driver, why);
    if (!pipeline)
        return nullptr;
    return std::unique_ptr<GstCaptureConnection>(new GstCaptureConnection(std::move(driver), std::move(pipeline)));
}

GstCaptureConnection::GstCaptureConnection(std::shared_ptr<GstDriver> driver, std::unique_ptr<CapturePipeline> pipeline)
    : driver_(std::move(driver))
    , sourceCaps_(ModesOf(*driver_, *pipeline))
    , worker_(std::make_unique<PipelineWorker>(std::move(pipeline), driver_->Name()))
{
}

GstCaptureConnection::~GstCaptureConnection() = default;

// A PipeWire camera answers ANY until it streams; the device monitor knows
// its modes.
CapsRef GstCaptureConnection::ModesOf(const GstDriver& driver, CapturePipeline& pipeline)
{
    CapsRef caps = pipeline.sourceCaps();
    if ((!caps || gst_caps_is_any(caps.get()) || gst_caps_is_empty(caps.get())) && driver.deviceCaps())
        caps = Ref(driver.deviceCaps());
    qCInfo(lcCapture) << driver.Name().c_str() << "offers" << capture::CapsText(caps.get()).c_str();
    return caps;
}

bool GstCaptureConnection::current() const
{
    return progress_->playing.load() == startNumber_;
}

void GstCaptureConnection::play()
{
    mode_ = capture::ChooseSourceMode(sourceCaps_.get(), size_, microSecPerFrame_);
    const int number = startNumber_;
    std::shared_ptr<Progress> progress = progress_;
    std::string camera = driver_->Name();
    auto fail = [progress, number, camera](const std::string& what) {
        capture::SayCameraProblem(camera, what);
        progress->failedStart = number;
    };
    CapsRef usable = capture::UsableSourceCaps(sourceCaps_.get());
    if (!mode_ && sourceCaps_ && !gst_caps_is_any(sourceCaps_.get()) && gst_caps_is_empty(usable.get())) {
        fail("offers no format the pipeline can take (" + capture::CapsText(sourceCaps_.get()) + ")");
        return;
    }
    qCInfo(lcCapture) << "opening" << camera.c_str() << "as" << capture::CapsText(mode_.get()).c_str() << "for"
                      << size_.width << "x" << size_.height;
    CapsRef mode = Ref(mode_.get());
    CapsRef delivered = capture::DeliveredCaps(size_);
    bool gone = Gone(*driver_);
    worker_->post([=, mode = std::shared_ptr<GstCaps>(mode.release(), gst_caps_unref),
                      delivered = std::shared_ptr<GstCaps>(delivered.release(), gst_caps_unref)](
                      PipelineWorker::Context& c) {
        c.watchForStalls(false);
        c.pipeline.halt();
        std::string why;
        if (!c.pipeline.configure(mode.get(), delivered.get(), why)) {
            fail("cannot be used: " + why);
            return;
        }
        progress->playing = number;
        StreamEnd end;
        if (!c.pipeline.play(end)) {
            fail(capture::ProblemOf(end, gone));
            return;
        }
        c.watchForStalls(true);
    });
}

bool GstCaptureConnection::Start(const CAPTUREPARMS& settings)
{
    microSecPerFrame_ = settings.dwRequestMicroSecPerFrame;
    ++startNumber_;
    ended_ = false;
    running_ = true;
    started_ = std::chrono::steady_clock::now();
    play();
    return true;
}

DWORD GstCaptureConnection::timeOf(GstSample* sample) const
{
    GstClockTime pts = GST_BUFFER_PTS(gst_sample_get_buffer(sample));
    if (GST_CLOCK_TIME_IS_VALID(pts)) // running time, which starts at 0 with the sequence
        return DWORD(pts / GST_MSECOND);
    auto since = std::chrono::steady_clock::now() - started_;
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

std::optional<CapturedFrame> GstCaptureConnection::NextFrame()
{
    GstSample* sample = worker_->pipeline().tryPull();
    if (!sample)
        return std::nullopt;
    if (!current()) { // left from before this start
        gst_sample_unref(sample);
        return std::nullopt;
    }
    bool copied = frame_.assign(sample);
    DWORD time = timeOf(sample);
    gst_sample_unref(sample);
    if (!copied) {
        qCInfo(lcCapture) << "dropped a frame that is not BGR video";
        return std::nullopt;
    }
    return CapturedFrame { frame_.data(), frame_.size(), time };
}

bool GstCaptureConnection::Ended()
{
    if (ended_)
        return true;
    if (progress_->failedStart.load() == startNumber_)
        ended_ = true; // said by the worker
    if (!ended_ && current())
        if (std::optional<StreamEnd> end = worker_->pipeline().takeEnd()) {
            capture::SayCameraProblem(driver_->Name(), capture::ProblemOf(*end, Gone(*driver_)));
            ended_ = true;
        }
    return ended_;
}

void GstCaptureConnection::Stop()
{
    running_ = false;
    std::shared_ptr<Progress> progress = progress_;
    worker_->post([progress](PipelineWorker::Context& c) {
        c.watchForStalls(false);
        progress->playing = -1;
        c.pipeline.halt();
    });
}

void GstCaptureConnection::reconfigure()
{
    CapsRef mode = capture::ChooseSourceMode(sourceCaps_.get(), size_, microSecPerFrame_);
    bool sameMode = mode && mode_ && gst_caps_is_equal(mode.get(), mode_.get());
    if (!sameMode) {
        play(); // the camera must send another mode: restart it
        return;
    }
    auto delivered = std::shared_ptr<GstCaps>(capture::DeliveredCaps(size_).release(), gst_caps_unref);
    worker_->post([delivered](PipelineWorker::Context& c) { c.pipeline.setDelivered(delivered.get()); });
}

bool GstCaptureConnection::FormatDialog()
{
    std::vector<FrameSize> sizes = capture::OfferedFrameSizes(sourceCaps_.get());
    qCInfo(lcCapture).noquote() << "video format dialog lists" << SizesText(sizes).c_str();
    auto choice = capture::AskVideoFormat(sizes, { size_, kDeliveredBitCount });
    if (!choice)
        return false;
    size_ = choice->size;
    if (running_)
        reconfigure(); // the next frames have the new size
    return true;
}

bool GstCaptureConnection::switchTo(std::shared_ptr<GstDriver> driver)
{
    std::string why;
    std::unique_ptr<CapturePipeline> pipeline = OpenPipeline(*driver, why);
    if (!pipeline) {
        capture::SayCameraProblem(driver->Name(), why);
        return false;
    }
    worker_.reset(); // the old camera closes on its own thread
    progress_ = std::make_shared<Progress>();
    driver_ = std::move(driver);
    sourceCaps_ = ModesOf(*driver_, *pipeline);
    worker_ = std::make_unique<PipelineWorker>(std::move(pipeline), driver_->Name());
    mode_.reset();
    qCInfo(lcCapture) << "driver 0 is now" << driver_->Name().c_str();
    if (running_)
        play();
    return true;
}

SourceDialogResult GstCaptureConnection::SourceDialog()
{
    std::vector<std::shared_ptr<GstDriver>> cameras = capture::FindCameras();
    std::vector<std::string> names;
    int currentIndex = -1;
    for (std::size_t i = 0; i < cameras.size(); ++i) {
        names.push_back(cameras[i]->Name());
        if (currentIndex < 0 && cameras[i]->Name() == driver_->Name()
            && cameras[i]->devicePath() == driver_->devicePath())
            currentIndex = int(i);
    }
    if (currentIndex < 0) { // the test camera or a description: not a device the monitor lists
        cameras.insert(cameras.begin(), driver_);
        names.insert(names.begin(), driver_->Name());
        currentIndex = 0;
    }
    SourceControls controls(worker_->pipeline().pipeline(), driver_->devicePath());
    auto choice = capture::AskSourceSettings(names, currentIndex, controls.describe());
    if (!choice)
        return {};
    if (choice->camera != currentIndex && choice->camera >= 0 && std::size_t(choice->camera) < cameras.size()) {
        if (!switchTo(cameras[std::size_t(choice->camera)]))
            return {};
        return { true, driver_ };
    }
    controls.apply(choice->values);
    return { true, nullptr };
}
