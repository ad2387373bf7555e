// A recording's writes, away from the thread that records. The UI thread
// stamps and hands over a frame every tick; a disk that stalls for seconds
// (a network share, a USB stick's write-back, a disk spinning up) must not
// hold the window. So each open file has a writer thread of its own and a
// bounded queue between the two:
//
// - the caller's thread (the UI thread) copies a frame into the queue and
//   returns; the writer thread runs the AviWriter: it appends the frames in
//   order and brings the headers up to date after each, so a process killed
//   at any moment leaves a file that reads up to the last frame written;
//   frames still queued are not in it;
// - the queue holds at most kQueueFrames frames and kQueueBytes bytes. When
//   it is full, the frame handed in waits for room while the disk answers
//   (its last write came back less than kQueuePatience ago), so a busy disk
//   loses nothing; a disk that does not answer loses the frames handed in
//   until there is room again: the newest frame is left out, never one the
//   queue already holds, so the file is runs of consecutive frames and its
//   headers count only frames written. The first frame left out says that
//   the disk is falling behind, and catching up says how many were left out
//   (once each per spell, never per frame);
// - a failed write is said once, as the writer's failure; from then on the
//   frames handed in are refused;
// - before each frame the writer thread makes sure the disk keeps its
//   reserve (disk_reserve.h): a frame that would go below it is not
//   written, the file is finished there, and that is said once, with the
//   frames the file holds; from then on the frames handed in are refused,
//   as after a failed write. The time left before that is said once too;
// - closing queues the finish (final indexes and sizes) behind the frames,
//   and the caller waits for it only as long as it chooses (closing_files.h).
//
// The writer thread reads nothing but this object, its AviWriter (whose
// write function was fixed at open) and its DiskReserve (whose free-space
// function was copied at open); the lines it says, it says under the
// queue's lock and never once the caller has let go of it.
#pragma once

#include "platform/avifile/avi_headers.h"
#include "platform/avifile/avi_writer.h"
#include "platform/avifile/disk_reserve.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace avi {
// About 5 s of the program's 300 ms ticks.
inline constexpr std::size_t kQueueFrames = 16;
// Large frames fill the queue sooner; one frame is always taken.
inline constexpr std::size_t kQueueBytes = std::size_t(64) << 20;
// Longer than the kernel's longest pause of a writer throttled for dirty
// pages (200 ms), so a disk busy with its write-back is not taken for one
// that stalled; the window waits this long at most, once a spell.
inline constexpr std::chrono::milliseconds kQueuePatience{500};
} // namespace avi

class QueuedWriter {
public:
    QueuedWriter(std::unique_ptr<AviWriter> writer, avi::DiskReserve reserve);
    // Only once the writer thread is done (WaitDone), or on the thread itself.
    ~QueuedWriter();
    QueuedWriter(const QueuedWriter&) = delete;
    QueuedWriter& operator=(const QueuedWriter&) = delete;

    enum class Taken { Queued, LeftOut };

    // The caller's thread. Start queues the headers for `stream`; Push
    // queues the next frame, or leaves it out (AVIERR_OK both); both answer
    // AVIERR_FILEWRITE once a write has failed.
    HRESULT Start(const AviStreamDescription& stream);
    HRESULT Push(const void* data, std::uint32_t size, bool keyFrame, Taken* taken);
    // The frames handed to Push and taken, queued or left out: the stream's
    // next position.
    std::uint32_t Positions() const { return positions_; }
    // Queues the finish; nothing may be pushed after it.
    void Close();
    // True once the file is finished and closed, false at `deadline`.
    bool WaitDone(std::chrono::steady_clock::time_point deadline);
    // Until every queued job is written (tests, a process about to fork).
    void WaitWritten();
    // Gives a writer whose disk did not answer within `waited` up: says so
    // with how many frames were not written, and leaves the thread to end
    // (and free the writer) whenever the disk answers, without another word
    // or another frame. A writer already done is simply freed.
    static void Abandon(std::unique_ptr<QueuedWriter> writer, std::chrono::milliseconds waited);

    const std::string& FullPath() const { return fullPath_; }

private:
    struct Job {
        enum class Kind { Start, Frame, Finish } kind;
        std::vector<std::uint8_t> bytes; // a frame
        bool keyFrame = false;
        AviStreamDescription stream{}; // Start
    };

    static void Run(QueuedWriter* self);
    void RunJob(Job& job);
    void Queue(Job job);
    bool HasRoom(std::size_t size) const;
    bool WaitForRoom(std::unique_lock<std::mutex>& lock, std::size_t size);
    void AfterJob();
    void WriteFrame(const Job& job);

    const std::unique_ptr<AviWriter> writer_; // the writer thread's, once it runs
    // The writer thread's: its reserve, and what it found for AfterJob.
    avi::DiskReserve reserve_;
    bool atReserve_ = false;
    bool reserveReached_ = false;
    std::optional<std::chrono::seconds> timeLeft_;
    const std::string fullPath_;

    // Shared, under mutex_.
    std::mutex mutex_;
    std::condition_variable work_;     // the writer thread waits for jobs
    std::condition_variable progress_; // callers wait for room, for written jobs, for the end
    std::deque<Job> queue_;
    std::vector<std::vector<std::uint8_t>> spare_; // frame buffers for reuse
    std::size_t queuedFrames_ = 0;
    std::size_t queuedBytes_ = 0;
    bool busy_ = false; // the writer thread is in a job
    std::chrono::steady_clock::time_point lastAnswer_;
    bool failed_ = false;
    bool behind_ = false;         // frames are being left out
    std::uint32_t leftOut_ = 0;   // in this spell of falling behind
    bool done_ = false;
    bool abandoned_ = false;

    // The caller's thread only.
    std::uint32_t positions_ = 0;
    bool started_ = false;
    bool closed_ = false;

    std::thread thread_;
};
