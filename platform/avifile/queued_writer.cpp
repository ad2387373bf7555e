#include "platform/avifile/queued_writer.h"

#include "platform/avifile/avi_format.h"
#include "platform/avifile/file_problems.h"

#include <cstring>
#include <utility>

using Clock = std::chrono::steady_clock;

QueuedWriter::QueuedWriter(std::unique_ptr<AviWriter> writer, avi::DiskReserve reserve)
    : writer_(std::move(writer))
    , reserve_(std::move(reserve))
    , fullPath_(writer_->FullPath())
    , lastAnswer_(Clock::now())
    , thread_(Run, this)
{
}

QueuedWriter::~QueuedWriter()
{
    Close();
    if (thread_.joinable())
        thread_.join();
}

HRESULT QueuedWriter::Start(const AviStreamDescription& stream)
{
    {
        std::lock_guard lock(mutex_);
        if (failed_)
            return AVIERR_FILEWRITE;
    }
    Job job{Job::Kind::Start, {}, false, stream};
    Queue(std::move(job));
    started_ = true;
    return AVIERR_OK;
}

HRESULT QueuedWriter::Push(const void* data, std::uint32_t size, bool keyFrame, Taken* taken)
{
    std::unique_lock lock(mutex_);
    if (failed_)
        return AVIERR_FILEWRITE;
    if (!started_)
        return AVIERR_BADFORMAT;
    if (!WaitForRoom(lock, size)) {
        if (failed_)
            return AVIERR_FILEWRITE;
        ++leftOut_;
        ++positions_;
        if (!std::exchange(behind_, true))
            avi::SayFallingBehind(fullPath_);
        *taken = Taken::LeftOut;
        return AVIERR_OK;
    }
    std::vector<std::uint8_t> bytes;
    if (!spare_.empty()) {
        bytes = std::move(spare_.back());
        spare_.pop_back();
    }
    lock.unlock();
    // Only this thread adds to the queue, so the room found stays.
    bytes.resize(size);
    std::memcpy(bytes.data(), data, size);
    Queue(Job{Job::Kind::Frame, std::move(bytes), keyFrame, {}});
    ++positions_;
    *taken = Taken::Queued;
    return AVIERR_OK;
}

void QueuedWriter::Close()
{
    if (std::exchange(closed_, true))
        return;
    Queue(Job{Job::Kind::Finish, {}, false, {}});
}

bool QueuedWriter::WaitDone(Clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    return progress_.wait_until(lock, deadline, [this] { return done_; });
}

void QueuedWriter::WaitWritten()
{
    std::unique_lock lock(mutex_);
    progress_.wait(lock, [this] { return (queue_.empty() && !busy_) || done_; });
}

void QueuedWriter::Abandon(std::unique_ptr<QueuedWriter> writer, std::chrono::milliseconds waited)
{
    QueuedWriter* self = writer.release();
    std::unique_lock lock(self->mutex_);
    if (self->done_) {
        lock.unlock();
        delete self;
        return;
    }
    // The frame being written, if any, is in the file if the disk ever
    // takes it: only the queued and the left-out ones are surely lost.
    const auto notWritten = std::uint32_t(self->leftOut_ + self->queuedFrames_);
    const long long seconds = std::chrono::ceil<std::chrono::seconds>(waited).count();
    avi::SayDidNotAnswer(self->fullPath_, seconds, notWritten);
    self->abandoned_ = true;
    self->thread_.detach();
}

bool QueuedWriter::HasRoom(std::size_t size) const
{
    if (queuedFrames_ == 0)
        return true;
    return queuedFrames_ < avi::kQueueFrames && queuedBytes_ + size <= avi::kQueueBytes;
}

// Waits while the disk answers; false when there is no room for `size` by
// the time it has been silent for kQueuePatience, or the writer failed.
bool QueuedWriter::WaitForRoom(std::unique_lock<std::mutex>& lock, std::size_t size)
{
    auto ready = [&] { return failed_ || HasRoom(size); };
    while (!ready()) {
        const Clock::time_point answerBy = lastAnswer_ + avi::kQueuePatience;
        if (Clock::now() >= answerBy)
            return false;
        progress_.wait_until(lock, answerBy, ready);
    }
    return !failed_;
}

void QueuedWriter::Queue(Job job)
{
    std::lock_guard lock(mutex_);
    // An idle writer has not kept the disk waiting: its clock starts now.
    if (queue_.empty() && !busy_)
        lastAnswer_ = Clock::now();
    if (job.kind == Job::Kind::Frame) {
        ++queuedFrames_;
        queuedBytes_ += job.bytes.size();
    }
    queue_.push_back(std::move(job));
    work_.notify_one();
}

void QueuedWriter::Run(QueuedWriter* self)
{
    std::unique_lock lock(self->mutex_);
    for (;;) {
        self->work_.wait(lock, [self] { return !self->queue_.empty(); });
        Job job = std::move(self->queue_.front());
        self->queue_.pop_front();
        if (job.kind == Job::Kind::Frame) {
            --self->queuedFrames_;
            self->queuedBytes_ -= job.bytes.size();
        }
        // Given up: no frame more, but the file is finished if the disk
        // answers while the process still runs.
        if (!(self->abandoned_ && job.kind == Job::Kind::Frame)) {
            self->busy_ = true;
            lock.unlock();
            self->RunJob(job);
            lock.lock();
            self->busy_ = false;
        }
        self->AfterJob();
        if (job.kind == Job::Kind::Finish)
            break;
        if (job.kind == Job::Kind::Frame && self->spare_.size() < avi::kQueueFrames)
            self->spare_.push_back(std::move(job.bytes));
    }
    self->done_ = true;
    self->progress_.notify_all();
    const bool ownsItself = self->abandoned_;
    lock.unlock();
    if (ownsItself)
        delete self;
}

// The writer thread, without the lock: only the AviWriter is touched.
void QueuedWriter::RunJob(Job& job)
{
    switch (job.kind) {
    case Job::Kind::Start:
        writer_->Start(job.stream);
        break;
    case Job::Kind::Frame:
        WriteFrame(job);
        break;
    case Job::Kind::Finish:
        writer_->Finish();
        break;
    }
}

// The writer thread, without the lock. A frame that would take the disk
// below its reserve finishes the file instead: it is whole and readable
// from then on, however long the program runs.
void QueuedWriter::WriteFrame(const Job& job)
{
    if (atReserve_)
        return;
    const auto size = std::uint32_t(job.bytes.size());
    const avi::DiskReserve::Verdict verdict
        = reserve_.BeforeFrame(writer_->Descriptor(), 8 + avi::PaddedSize(size), Clock::now());
    if (verdict.left)
        timeLeft_ = verdict.left;
    if (verdict.stop) {
        atReserve_ = reserveReached_ = true;
        writer_->Finish();
        return;
    }
    writer_->WriteFrame(job.bytes.data(), size, job.keyFrame);
}

// The writer thread, under the lock: what the job's outcome means to the
// callers, and the lines it calls for.
void QueuedWriter::AfterJob()
{
    lastAnswer_ = Clock::now();
    if (std::optional<AviWriter::Failure> failure = writer_->TakeFailure()) {
        failed_ = true;
        if (!abandoned_)
            avi::SayCannotWrite(fullPath_, failure->error, failure->frames);
    }
    if (std::exchange(reserveReached_, false) && !failed_) {
        failed_ = true;
        if (!abandoned_)
            avi::SayReserveReached(fullPath_, reserve_.Bytes(), writer_->Frames());
    }
    const std::optional<std::chrono::seconds> left = std::exchange(timeLeft_, std::nullopt);
    if (left && !failed_ && !abandoned_)
        avi::SayTimeLeft(fullPath_, reserve_.Bytes(), *left);
    if (behind_ && queuedFrames_ == 0 && !failed_ && !abandoned_) {
        avi::SayCaughtUp(fullPath_, leftOut_);
        behind_ = false;
        leftOut_ = 0;
    }
    progress_.notify_all();
}
