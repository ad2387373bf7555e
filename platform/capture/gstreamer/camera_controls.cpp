#include "platform/capture/gstreamer/camera_controls.h"
#include "platform/capture/gstreamer/camera_problems.h"
#include "platform/capture/gstreamer/source_controls.h"
#include "platform/capture/service/capture_state.h"
#include "platform/capture/v4l2/v4l2_controls.h"

#include <algorithm>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

unsigned ControlDesk::post(Change change)
{
    std::lock_guard lock(mutex_);
    change.number = ++posted_;
    Change* last = changes_.empty() ? nullptr : &changes_.back();
    if (last && change.kind == Change::Set && last->kind == Change::Set && last->values.size() == 1
        && change.values.size() == 1 && last->values[0].first == change.values[0].first) {
        *last = std::move(change);
    } else {
        changes_.push_back(std::move(change));
    }
    wake_.notify_all();
    return posted_;
}

PostedSettings::Snapshot ControlDesk::latest(Clock::time_point now, Clock::duration bound, std::string& silent)
{
    std::lock_guard lock(mutex_);
    silent.clear();
    PostedSettings::Snapshot snapshot = snapshot_;
    if (callingName_.empty() || now - callingSince_ <= bound)
        return snapshot;
    for (SourceControl& control : snapshot.controls)
        if (control.name == callingName_)
            control.answering = false;
    ++snapshot.serial; // (the next one published comes after it)
    snapshot_.serial = snapshot.serial;
    silent = callingLabel_;
    return snapshot;
}

void ControlDesk::awaitAll()
{
    std::lock_guard lock(mutex_);
    for (SourceControl& control : snapshot_.controls)
        control.awaited = true;
    ++snapshot_.serial;
}

void ControlDesk::awaitMade(unsigned number, std::chrono::milliseconds bound)
{
    std::unique_lock lock(mutex_);
    // A thread in a call on its camera will not answer within the moment.
    published_.wait_for(lock, bound, [&] { return snapshot_.done >= number || !callingName_.empty(); });
}

void ControlDesk::finish()
{
    std::lock_guard lock(mutex_);
    quit_ = true;
    wake_.notify_all();
}

std::optional<ControlDesk::Change> ControlDesk::nextChange(std::chrono::milliseconds upTo)
{
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, upTo, [&] { return quit_ || !changes_.empty(); });
    if (changes_.empty())
        return std::nullopt;
    Change change = std::move(changes_.front());
    changes_.pop_front();
    return change;
}

bool ControlDesk::quitting()
{
    std::lock_guard lock(mutex_);
    return quit_;
}

void ControlDesk::publish(std::vector<SourceControl> controls, bool listed, bool reachable, unsigned done)
{
    std::lock_guard lock(mutex_);
    snapshot_.controls = std::move(controls);
    snapshot_.listed = listed;
    snapshot_.reachable = reachable;
    if (done)
        snapshot_.done = done;
    ++snapshot_.serial;
    published_.notify_all();
}

void ControlDesk::calling(const std::string& name, const std::string& label)
{
    std::lock_guard lock(mutex_);
    callingName_ = name;
    callingLabel_ = label;
    callingSince_ = Clock::now();
    published_.notify_all();
}

bool ControlDesk::firstToSay(const std::string& label)
{
    std::lock_guard lock(mutex_);
    return said_.insert(label).second;
}

namespace {

// The controls threads still running in this process. Never destroyed, as
// the workers' count: a thread still in its camera's call when the program
// ends may come back to it at any time.
struct RunningControls {
    std::mutex mutex;
    std::condition_variable ended;
    int count = 0;
};

RunningControls& Running()
{
    static RunningControls* const running = new RunningControls;
    return *running;
}

// How often an open dialog's camera is looked at for its unplug and return,
// and how often its node is tried again once it is back.
constexpr auto kFollowEvery = 250ms;
constexpr auto kReopenEvery = 1s;

// The controls thread's own: the node's controls and what it knows of the
// camera, for one connection's camera.
class ControlsThread {
public:
    ControlsThread(std::shared_ptr<ControlDesk> desk, std::string camera, CameraControls::WhereNow whereNow)
        : desk_(std::move(desk))
        , camera_(std::move(camera))
        , whereNow_(std::move(whereNow))
    {
    }

    void run()
    {
        for (;;) {
            // With no dialog open it sleeps until a change or the end comes;
            // idle with one open, the camera is followed; while controls are
            // still to be read, one is read between changes.
            const std::chrono::milliseconds wait = !open_ ? std::chrono::hours(1)
                : reading_                              ? 0ms
                                                        : std::chrono::milliseconds(kFollowEvery);
            std::optional<ControlDesk::Change> change = desk_->nextChange(wait);
            if (change) {
                make(*change);
                continue;
            }
            if (desk_->quitting())
                break;
            if (!open_)
                continue;
            follow();
            if (reading_ && device_) {
                reading_ = device_->ReadAwaited();
                publish(0);
            }
        }
        device_.reset(); // the node closed here
    }

private:
    void make(const ControlDesk::Change& change)
    {
        switch (change.kind) {
        case ControlDesk::Change::List:
            list(change.path);
            break;
        case ControlDesk::Change::Set:
            if (usable()) {
                const auto& [name, value] = change.values.front();
                device_->SetNamed(name, value);
                if (movesOthers(name))
                    device_->Reread();
            }
            break;
        case ControlDesk::Change::Apply:
            if (usable()) {
                device_->ApplyNamed(change.values);
                device_->Reread();
            }
            break;
        case ControlDesk::Change::Close:
            open_ = false;
            reading_ = false;
            if (device_)
                device_->Release();
            break;
        }
        publish(change.number);
    }

    void list(const std::string& path)
    {
        path_ = path;
        open_ = true;
        std::optional<std::string> where = whereNow_(path_);
        reachable_ = bool(where);
        if (!where) { // lost: listed when it is back
            if (device_)
                device_->Release();
            return;
        }
        if (!device_) {
            device_ = V4l2Controls::Open(*where);
            if (device_)
                device_->Watch([desk = desk_.get()](const std::string& name, const std::string& label) {
                    desk->calling(name, label);
                });
        } else {
            device_->Reopen(*where);
        }
        if (device_ && device_->IsOpen()) {
            device_->List();
            reading_ = true;
        }
        listed_ = true;
        reachable_ = !device_ || device_->IsOpen();
    }

    // The camera lost: its node let go of at once (held, it would keep the
    // camera's number taken, and the camera would come back at another);
    // back: opened again, at most once a second, and its controls read anew.
    void follow()
    {
        std::optional<std::string> where = whereNow_(path_);
        bool reachable = bool(where);
        if (!where && device_)
            device_->Release();
        if (where && device_ && !device_->IsOpen() && Clock::now() - lastReopen_ >= kReopenEvery) {
            lastReopen_ = Clock::now();
            if (device_->Reopen(*where)) {
                device_->AwaitAll();
                reading_ = true;
            }
        }
        if (where && device_)
            reachable = device_->IsOpen();
        if (where && !device_ && !listed_) { // not there when the dialog opened
            list(path_);
            publish(0);
            return;
        }
        if (reachable != reachable_) {
            reachable_ = reachable;
            publish(0);
        }
    }

    bool usable() const { return device_ && device_->IsOpen(); }

    bool movesOthers(const std::string& name) const
    {
        for (const SourceControl& control : device_->Shown())
            if (control.name == name)
                return control.movesOthers;
        return false;
    }

    // What the camera says now, and each control it does not answer for,
    // said once.
    void publish(unsigned done)
    {
        std::vector<SourceControl> controls = device_ ? device_->Shown() : std::vector<SourceControl> {};
        for (const SourceControl& control : controls)
            if (!control.answering && desk_->firstToSay(control.label))
                capture::SayCameraProblem(camera_, capture::NotAnswering(control.label));
        desk_->publish(std::move(controls), listed_, reachable_, done);
    }

    using Clock = std::chrono::steady_clock;
    std::shared_ptr<ControlDesk> desk_;
    std::string camera_;
    CameraControls::WhereNow whereNow_;
    std::unique_ptr<V4l2Controls> device_;
    std::string path_;
    bool open_ = false;    // a dialog is open
    bool listed_ = false;  // the controls were listed once
    bool reading_ = false; // controls still awaited
    bool reachable_ = true;
    Clock::time_point lastReopen_;
};

void RunControls(std::unique_ptr<ControlsThread> thread)
{
    thread->run();
    thread.reset();
    RunningControls& running = Running();
    std::lock_guard ended(running.mutex);
    --running.count;
    running.ended.notify_all();
}

} // namespace

CameraControls::CameraControls(std::string camera, WhereNow whereNow)
    : camera_(std::move(camera))
    , desk_(std::make_shared<ControlDesk>())
{
    {
        std::lock_guard lock(Running().mutex);
        ++Running().count;
    }
    std::thread(RunControls, std::make_unique<ControlsThread>(desk_, camera_, std::move(whereNow))).detach();
}

CameraControls::~CameraControls()
{
    desk_->finish();
}

void CameraControls::open(const std::string& path)
{
    desk_->awaitAll();
    ControlDesk::Change list;
    list.kind = ControlDesk::Change::List;
    list.path = path;
    desk_->awaitMade(desk_->post(std::move(list)), kListingWait);
}

void CameraControls::close()
{
    ControlDesk::Change close;
    close.kind = ControlDesk::Change::Close;
    desk_->post(std::move(close));
}

// A call past the bound is said here, on the UI thread, while it still runs.
PostedSettings::Snapshot CameraControls::Latest()
{
    std::string silent;
    Snapshot snapshot = desk_->latest(ControlDesk::Clock::now(), V4l2Controls::kAnswerBound, silent);
    if (!silent.empty() && desk_->firstToSay(silent))
        capture::SayCameraProblem(camera_, capture::NotAnswering(silent));
    return snapshot;
}

unsigned CameraControls::Set(const std::string& name, int value)
{
    ControlDesk::Change set;
    set.kind = ControlDesk::Change::Set;
    set.values = { { name, value } };
    return desk_->post(std::move(set));
}

unsigned CameraControls::Apply(const Values& values)
{
    ControlDesk::Change apply;
    apply.kind = ControlDesk::Change::Apply;
    apply.values = values;
    return desk_->post(std::move(apply));
}

namespace {

// The changes posted so far, made on the worker on the pipeline it has now.
void MakeElementChanges(ControlDesk& desk, PipelineWorker::Context& c)
{
    while (std::optional<ControlDesk::Change> change = desk.nextChange()) {
        if (!c.pipeline) {
            desk.publish({}, true, false, change->number);
            continue;
        }
        SourceControls elements(c.pipeline->pipeline());
        std::vector<SourceControl> listed = elements.Describe();
        auto indexOf = [&](const std::string& name) {
            return std::find_if(listed.begin(), listed.end(), [&](const SourceControl& s) { return s.name == name; })
                - listed.begin();
        };
        if (change->kind == ControlDesk::Change::Set || change->kind == ControlDesk::Change::Apply) {
            std::vector<int> values;
            for (const SourceControl& control : listed)
                values.push_back(control.value);
            for (const auto& [name, value] : change->values)
                if (std::size_t i = std::size_t(indexOf(name)); i < values.size())
                    values[i] = value;
            elements.Apply(values);
            listed = elements.Reread();
        }
        desk.publish(std::move(listed), true, true, change->number);
    }
}

} // namespace

ElementControlPanel::ElementControlPanel(PipelineWorker& worker)
    : worker_(worker)
{
    desk_->awaitMade(post({}), kListingWait);
}

unsigned ElementControlPanel::post(ControlDesk::Change change)
{
    const unsigned number = desk_->post(std::move(change));
    worker_.post([desk = desk_](PipelineWorker::Context& c) { MakeElementChanges(*desk, c); });
    return number;
}

PostedSettings::Snapshot ElementControlPanel::Latest()
{
    std::string silent;
    return desk_->latest(ControlDesk::Clock::now(), ControlDesk::Clock::duration::max(), silent);
}

unsigned ElementControlPanel::Set(const std::string& name, int value)
{
    ControlDesk::Change set;
    set.kind = ControlDesk::Change::Set;
    set.values = { { name, value } };
    return post(std::move(set));
}

unsigned ElementControlPanel::Apply(const Values& values)
{
    ControlDesk::Change apply;
    apply.kind = ControlDesk::Change::Apply;
    apply.values = values;
    return post(std::move(apply));
}

bool capture::AwaitControlThreads(std::chrono::milliseconds bound)
{
    RunningControls& running = Running();
    std::unique_lock lock(running.mutex);
    return running.ended.wait_for(lock, bound, [&] { return running.count == 0; });
}
