#include "platform/capture/gstreamer/gst_connection.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/capture_logging.h"
#include "platform/capture/dialogs/format_dialog.h"
#include "platform/capture/gstreamer/gst_drivers.h"
#include "platform/capture/gstreamer/gst_support.h"
#include "platform/capture/gstreamer/hot_plug.h"

#include <utility>

namespace {

// How long the format dialog waits for a camera still being opened before it
// comes up saying so: a moment the window can spare.
constexpr std::chrono::milliseconds kFormatDialogWaits { 250 };

// A caps kept by a job of the worker; the job may hold none.
std::shared_ptr<GstCaps> KeptCaps(CapsRef caps)
{
    return std::shared_ptr<GstCaps>(caps.release(), [](GstCaps* c) {
        if (c)
            gst_caps_unref(c);
    });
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

// A PipeWire camera answers ANY until it streams; the device monitor knows
// its modes.
CapsRef ModesOf(const GstDriver& driver, CapturePipeline& pipeline)
{
    CapsRef caps = pipeline.sourceCaps();
    if ((!caps || gst_caps_is_any(caps.get()) || gst_caps_is_empty(caps.get())) && driver.deviceCaps())
        caps = Ref(driver.deviceCaps());
    qCInfo(lcCapture) << driver.Name().c_str() << "offers" << capture::CapsText(caps.get()).c_str();
    return caps;
}

// The worker's first job: the camera opened, its name and modes learned and
// published. One that cannot be opened is said, and its pipeline goes to
// NULL and is let go here.
void OpenCamera(PipelineWorker::Context& c, const std::shared_ptr<GstDriver>& driver)
{
    std::string why;
    if (!capture::OpenMade(*driver, *c.pipeline, why)) {
        capture::SayCameraProblem(driver->Name(), why);
        c.replacePipeline(nullptr);
        c.publishOpenFailed();
        win::WakeMessageLoop(); // a sequence started meanwhile ends
        return;
    }
    driver->learnCardName(c.pipeline->cardName());
    c.renameCamera(driver->Name());
    c.modes = KeptCaps(ModesOf(*driver, *c.pipeline));
    c.publishOpen(c.modes);
}

} // namespace

// What a start hands to the worker; the job may outlive the connection.
struct GstCaptureConnection::PlayOrder {
    std::shared_ptr<GstDriver> driver;
    std::shared_ptr<Progress> progress;
    std::shared_ptr<HotPlugNews> news;
    int number;
    FrameSize size;
    unsigned microSecPerFrame;
    bool lost; // as the connection knows it: then played when it is back
};

namespace {

void FailStart(const GstCaptureConnection::PlayOrder& o, const std::string& what)
{
    if (!what.empty())
        capture::SayCameraProblem(o.driver->Name(), what);
    o.progress->failedStart = o.number;
    win::WakeMessageLoop(); // a sequence waiting for frames ends now
}

// On the worker: the camera played for a start, in the mode nearest the
// size asked among those the open found.
void PlayFor(PipelineWorker::Context& c, const GstCaptureConnection::PlayOrder& o)
{
    if (!c.pipeline) // it could not be opened, which was said
        return FailStart(o, {});
    auto mode = KeptCaps(capture::ChooseSourceMode(c.modes.get(), o.size, o.microSecPerFrame));
    auto delivered = KeptCaps(capture::DeliveredCaps(o.size));
    if (o.lost) { // played when it is back, as it is to be played now
        c.mode = mode;
        c.delivered = delivered;
        return;
    }
    CapsRef usable = capture::UsableSourceCaps(c.modes.get());
    if (!mode && c.modes && !gst_caps_is_any(c.modes.get()) && gst_caps_is_empty(usable.get()))
        return FailStart(o, "offers no format the pipeline can take (" + capture::CapsText(c.modes.get()) + ")");
    const std::shared_ptr<GstDriver>& driver = o.driver;
    qCInfo(lcCapture) << "opening" << driver->Name().c_str() << "as" << capture::CapsText(mode.get()).c_str()
                      << "for" << o.size.width << "x" << o.size.height;
    c.watchForStalls(false);
    c.unplugWatch = nullptr;
    if (c.lost) { // gone before this start: played when it is back
        o.news->unplugged = o.number;
        win::WakeMessageLoop();
        return;
    }
    c.mode = mode;
    c.delivered = delivered;
    if (capture::CameraServiceGone(*driver)) // went while the camera was idle
        return capture::LoseWithService(c, driver, o.news, o.number);
    o.progress->playing = o.number;
    o.progress->starting = o.number;
    PipelineWorker::Played played = c.play(mode.get(), delivered.get(), driver->devicePath());
    o.progress->starting = -1;
    switch (played.outcome) {
    case PipelineWorker::Played::Playing:
        c.watchForStalls(true);
        c.unplugWatch = capture::UnplugWatch(driver, o.news, o.number);
        return;
    case PipelineWorker::Played::Unplugged:
        return capture::LoseCamera(c, driver, o.news, o.number, played.problem);
    default:
        if (c.backPending)
            return capture::RefuseReturn(c, driver, o.news, o.number, played.problem);
        return FailStart(o, played.problem);
    }
}

// On the worker, during a sequence: a new size within the mode played is
// only a new delivered format; one that needs another mode plays anew.
void Resize(PipelineWorker::Context& c, const GstCaptureConnection::PlayOrder& o)
{
    CapsRef mode = capture::ChooseSourceMode(c.modes.get(), o.size, o.microSecPerFrame);
    bool sameMode = mode && c.mode && gst_caps_is_equal(mode.get(), c.mode.get());
    if (o.lost || !sameMode || !c.pipeline)
        return PlayFor(c, o); // the camera must send another mode (restarted, or when it is back)
    c.delivered = KeptCaps(capture::DeliveredCaps(o.size));
    c.pipeline->setDelivered(c.delivered.get());
}

} // namespace

std::unique_ptr<GstCaptureConnection> GstCaptureConnection::Open(std::shared_ptr<GstDriver> driver, std::string& why)
{
    std::unique_ptr<CapturePipeline> pipeline = driver->makePipeline(why);
    if (!pipeline)
        return nullptr;
    why = capture::NodeMissing(pipeline->deviceNode());
    if (!why.empty())
        return nullptr; // never opened: nothing of it waits on a device
    return std::unique_ptr<GstCaptureConnection>(new GstCaptureConnection(std::move(driver), std::move(pipeline)));
}

GstCaptureConnection::GstCaptureConnection(std::shared_ptr<GstDriver> driver, std::unique_ptr<CapturePipeline> pipeline)
    : driver_(std::move(driver))
{
    startWorker(std::move(pipeline));
    watchIdle();
}

void GstCaptureConnection::startWorker(std::unique_ptr<CapturePipeline> pipeline)
{
    worker_ = std::make_unique<PipelineWorker>(std::move(pipeline), driver_->Name());
    worker_->post([driver = driver_](PipelineWorker::Context& c) { OpenCamera(c, driver); },
        PipelineWorker::Wanted::Yes);
}

void GstCaptureConnection::watchIdle()
{
    worker_->post([driver = driver_, news = news_](PipelineWorker::Context& c) {
        c.unplugWatch = c.lost || !c.pipeline ? nullptr : capture::IdleWatch(driver, news);
    });
}

GstCaptureConnection::~GstCaptureConnection() = default;

bool GstCaptureConnection::Failed() const
{
    return worker_->opened().stage == PipelineWorker::Opened::Failed;
}

bool GstCaptureConnection::current() const
{
    return progress_->playing.load() == startNumber_;
}

GstCaptureConnection::PlayOrder GstCaptureConnection::playOrder() const
{
    return { driver_, progress_, news_, startNumber_, size_, microSecPerFrame_, lost_ };
}

void GstCaptureConnection::play()
{
    worker_->post([order = playOrder()](PipelineWorker::Context& c) { PlayFor(c, order); },
        PipelineWorker::Wanted::Yes);
}

bool GstCaptureConnection::Start(const CAPTUREPARMS& settings)
{
    microSecPerFrame_ = settings.dwRequestMicroSecPerFrame;
    ++startNumber_;
    ended_ = false;
    running_ = true;
    started_ = std::chrono::steady_clock::now();
    news_->wanted = startNumber_;
    adoptReturn();
    play();
    return true;
}

DWORD GstCaptureConnection::timeOf(GstClockTime pts) const
{
    if (GST_CLOCK_TIME_IS_VALID(pts)) // running time, which starts at 0 with the sequence
        return DWORD(pts / GST_MSECOND);
    auto since = std::chrono::steady_clock::now() - started_;
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// The frame was made into the DIB on the pipeline's streaming thread and
// traded into the connection's own buffer; it stays as it is until the next
// frame is taken, which the callback that receives it does not do.
std::optional<CapturedFrame> GstCaptureConnection::NextFrame()
{
    if (!worker_->takeFrame(taken_) || !current()) // none, or left from before this start
        return std::nullopt;
    return CapturedFrame { taken_.bytes.data(), taken_.size, timeOf(taken_.pts) };
}

// A camera unplugged during a sequence does not end it: the sequence waits,
// with the last picture, for the camera's return. The worker says the unplug
// and looks for the return; so does an unplug seen here first.
bool GstCaptureConnection::Ended()
{
    if (ended_)
        return true;
    if (adoptReturn()) {
        // The worker plays a camera that is back as it was last to play, for
        // this start.
        if (news_->playedBack.load() == startNumber_)
            progress_->playing = startNumber_;
        else
            play();
    }
    if (news_->unplugged.load() == startNumber_)
        lost_ = true;
    if (lost_)
        return false;
    if (progress_->failedStart.load() == startNumber_) {
        ended_ = true; // said by the worker
    } else if (current() && progress_->starting.load() != startNumber_ && !news_->returning
        && !worker_->hasFrames()) {
        // (the frames a stream sent before its end are taken first)
        if (std::optional<StreamEnd> end = worker_->takeEnd()) {
            bool gone = capture::DeviceGone(*driver_);
            if (capture::IsUnplug(*end, gone)) {
                lose(end->text);
            } else {
                capture::SayCameraProblem(driver_->Name(), capture::ProblemOf(*end, gone));
                ended_ = true;
            }
        }
    }
    return ended_;
}

void GstCaptureConnection::lose(const std::string& details)
{
    lost_ = true;
    worker_->post([driver = driver_, news = news_, number = startNumber_, details](PipelineWorker::Context& c) {
        capture::LoseCamera(c, driver, news, number, details);
    });
}

bool GstCaptureConnection::adoptReturn()
{
    if (!news_->returned.exchange(false))
        return false;
    std::shared_ptr<GstDriver> again;
    {
        std::lock_guard lock(news_->mutex);
        again = std::move(news_->returnedAs);
    }
    news_->unplugged = -1;
    lost_ = false;
    if (again && again != driver_) { // the same camera, as the device monitor lists it now
        DriverChange change { driver_, again };
        if (driverChange_)
            change.from = driverChange_->from; // back twice before anyone asked
        driverChange_ = std::move(change);
        driver_ = std::move(again);
    }
    return running_;
}

std::optional<DriverChange> GstCaptureConnection::TakeDriverChange()
{
    return std::exchange(driverChange_, std::nullopt);
}

void GstCaptureConnection::Stop()
{
    running_ = false;
    news_->wanted = -1;
    std::shared_ptr<Progress> progress = progress_;
    worker_->post([progress](PipelineWorker::Context& c) {
        c.watchForStalls(false);
        c.unplugWatch = nullptr;
        progress->playing = -1;
        if (c.pipeline)
            c.pipeline->halt();
    });
    watchIdle();
}

void GstCaptureConnection::reconfigure()
{
    worker_->post([order = playOrder()](PipelineWorker::Context& c) { Resize(c, order); },
        PipelineWorker::Wanted::Yes);
}

// The sizes the camera offers. A camera opened in a moment (connected just
// now) is waited for that moment; while a slower one is still being opened,
// the dialog shows the size in use and fills in the rest once the open is
// through.
bool GstCaptureConnection::FormatDialog()
{
    auto bound = kFormatDialogWaits;
    auto offered = [this, &bound]() -> std::optional<std::vector<FrameSize>> {
        PipelineWorker::Opened opened = worker_->opened(std::exchange(bound, std::chrono::milliseconds(0)));
        if (opened.stage == PipelineWorker::Opened::Opening)
            return std::nullopt;
        std::vector<FrameSize> sizes = capture::OfferedFrameSizes(opened.modes.get());
        qCInfo(lcCapture).noquote() << "video format dialog lists" << SizesText(sizes).c_str();
        return sizes;
    };
    std::optional<std::vector<FrameSize>> sizes = offered();
    if (!sizes)
        qCInfo(lcCapture) << "video format dialog: the camera is still being opened";
    auto choice = capture::AskVideoFormat(sizes.value_or(std::vector<FrameSize> {}), { size_, kDeliveredBitCount },
        sizes ? capture::LaterSizes {} : capture::LaterSizes(offered));
    if (!choice)
        return false;
    size_ = choice->size;
    if (running_)
        reconfigure(); // the next frames have the new size
    return true;
}

// The camera chosen is opened on a worker of its own, as at connecting; the
// old one closes on its own thread.
bool GstCaptureConnection::switchTo(std::shared_ptr<GstDriver> driver)
{
    std::string why;
    std::unique_ptr<CapturePipeline> pipeline = driver->makePipeline(why);
    if (pipeline)
        why = capture::NodeMissing(pipeline->deviceNode());
    if (!pipeline || !why.empty()) {
        capture::SayCameraProblem(driver->Name(), why);
        return false;
    }
    worker_.reset(); // the old camera closes on its own thread
    controls_.reset(); // and so do its controls
    progress_ = std::make_shared<Progress>();
    // Whatever the old camera did (unplugged, watched for its return) is
    // the old worker's news, not this camera's.
    news_ = std::make_shared<HotPlugNews>();
    news_->wanted = running_ ? startNumber_ : -1;
    lost_ = false;
    driver_ = std::move(driver);
    startWorker(std::move(pipeline));
    qCInfo(lcCapture) << "driver 0 is now" << driver_->Name().c_str();
    if (running_)
        play();
    else
        watchIdle();
    return true;
}

// The source dialog's live picture. Outside a sequence the camera is played
// for the dialog and stopped after it; during one it already plays, and the
// sequence waits while the dialog runs. Either way the dialog takes the
// newest frames as they come, through the frame buffer the sequence uses.
class GstCaptureConnection::Preview : public SourcePreview {
public:
    explicit Preview(GstCaptureConnection& connection)
        : c_(connection)
        , played_(!connection.running_ && !connection.lost_)
    {
        if (played_)
            c_.playForPreview();
    }
    ~Preview() override
    {
        if (played_)
            c_.stopPreview();
    }
    Preview(const Preview&) = delete;
    Preview& operator=(const Preview&) = delete;

    const unsigned char* Latest(int& width, int& height) override
    {
        if (!c_.worker_->takeFrame(frame_))
            return nullptr;
        width = frame_.width;
        height = frame_.height;
        return frame_.bytes.data();
    }

private:
    GstCaptureConnection& c_;
    bool played_;
    TakenFrame frame_; // the dialog's own, whatever becomes of the camera
};

// The controls hold a descriptor of their own, which must go as soon as the
// camera is lost: held, it keeps the camera's number taken, and the camera
// comes back at another.
CameraControls::WhereNow GstCaptureConnection::WhereNow(std::shared_ptr<HotPlugNews> news)
{
    return [news](const std::string& path) -> std::optional<std::string> {
        if (news->gone.load())
            return std::nullopt;
        std::lock_guard lock(news->mutex);
        return news->returnedAs ? news->returnedAs->devicePath() : path;
    };
}

void GstCaptureConnection::playForPreview()
{
    worker_->post(
        [driver = driver_, size = size_, rate = microSecPerFrame_](PipelineWorker::Context& c) {
            if (c.lost || !c.pipeline)
                return;
            CapsRef mode = capture::ChooseSourceMode(c.modes.get(), size, rate);
            CapsRef delivered = capture::DeliveredCaps(size);
            // The dialog looks for frames on its own timer: no wake-up per frame.
            PipelineWorker::Played played = c.play(mode.get(), delivered.get(), driver->devicePath(), false);
            if (played.outcome != PipelineWorker::Played::Playing)
                qCInfo(lcCapture) << driver->Name().c_str() << "gives the source dialog no picture:"
                                  << played.problem.c_str();
        },
        PipelineWorker::Wanted::Yes);
}

void GstCaptureConnection::stopPreview()
{
    worker_->post([](PipelineWorker::Context& c) {
        if (c.pipeline)
            c.pipeline->halt();
    });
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
    std::optional<int> chosen;
    {
        Preview preview(*this);
        if (driver_->devicePath().empty()) {
            ElementControlPanel controls(*worker_);
            chosen = capture::AskSourceSettings(names, currentIndex, controls, &preview);
        } else {
            if (!controls_)
                controls_ = std::make_unique<CameraControls>(driver_->Name(), WhereNow(news_));
            controls_->open(driver_->devicePath());
            chosen = capture::AskSourceSettings(names, currentIndex, *controls_, &preview);
            controls_->close();
        }
    }
    if (!chosen)
        return {};
    if (*chosen != currentIndex && *chosen >= 0 && std::size_t(*chosen) < cameras.size()) {
        if (!switchTo(cameras[std::size_t(*chosen)]))
            return {};
        return { true, driver_ };
    }
    return { true, nullptr }; // the controls were set as they changed
}
