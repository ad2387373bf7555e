/*
 * Words the troubles of a recording for the user: small helpers make phrases from a pid, a file
 * type or a frame count, and each Say function joins them into one warning in the log and, except
 * for a kept earlier recording, a desktop notice. No state is held here, so how often a thing is
 * said is up to the callers. QueuedWriter calls in from both its threads with its mutex held, so
 * nothing here may call back into it.
 */
#include "platform/avifile/file_problems.h"

#include "platform/avifile/avi_log.h"
#include "platform/avifile/disk_reserve.h"
#include "platform/avifile/recording_notices.h"

#include <QString>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* kNoRecording = "; this window will not record";

// Expects the type bits alone, as OpenAndLock masks them with S_IFMT: a FIFO passed with its
// permissions (octal 010644) would match no case.
const char* KindOf(mode_t type)
{
    switch (type) {
    case S_IFIFO: return "a FIFO";
    case S_IFSOCK: return "a socket";
    case S_IFCHR: return "a character device";
    case S_IFBLK: return "a block device";
    case S_IFDIR: return "a directory";
    default: return "something";
    }
}

void Say(const std::string& line)
{
    // Without noquote() the stream would put the line in quotes and escape characters in the
    // paths.
    qCWarning(lcAviFile).noquote() << QString::fromStdString(line);
}

std::string HeldBy(pid_t holder)
{
    // LockHolder gives 0 when it finds no holder, for instance one in a process it may not look
    // into.
    if (holder == 0)
        return "by another program";
    // The lock belongs to an open file description, so a second open in this same process is
    // refused too.
    if (holder == ::getpid())
        return "by this program already";
    return "by another program (pid " + std::to_string(holder) + ")";
}

std::string Keeps(std::uint32_t frames)
{
    return frames == 0 ? "the file keeps no frame"
        : frames == 1  ? "the file keeps its first frame"
                       : "the file keeps its first " + std::to_string(frames) + " frames";
}

std::string NotWritten(std::uint32_t frames)
{
    // Zero is possible: giving up on a disk while only the finish is pending reads "0 frames were
    // not written".
    return frames == 1 ? "1 frame was not written" : std::to_string(frames) + " frames were not written";
}

} // namespace

std::string avi::FullPath(const char* path)
{
    std::error_code error;
    // The error_code form reports a failure, such as a current folder that is gone, without a
    // filesystem exception; the path is then shown as given.
    std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? std::string(path) : full.lexically_normal().string();
}

void avi::SayCannotOpen(const std::string& fullPath, const OpenProblem& problem)
{
    using Kind = OpenProblem::Kind;
    switch (problem.kind) {
    case Kind::Held:
        Say("orvika: " + fullPath + " is being recorded " + HeldBy(problem.holder) + kNoRecording);
        avi::Notice(avi::RefusedNews(fullPath, "it is being recorded " + HeldBy(problem.holder)));
        break;
    case Kind::NotRegular:
        // The type gives the reason here, as the error may be 0 when the open itself succeeded.
        Say("orvika: cannot record into " + fullPath + ": it is " + KindOf(problem.fileType)
            + ", not a regular file" + kNoRecording);
        avi::Notice(avi::RefusedNews(fullPath, std::string("it is ") + KindOf(problem.fileType) + ", not a regular file"));
        break;
    case Kind::System:
        Say("orvika: cannot record into " + fullPath + ": " + std::strerror(problem.error) + kNoRecording);
        avi::Notice(avi::RefusedNews(fullPath, std::strerror(problem.error)));
        break;
    case Kind::NotKept: {
        // Empty when OpenRecordingFile gave up with EBUSY; otherwise the first name tried, which
        // is relative if the path was.
        const std::string as = problem.keptAs.empty() ? "" : " as " + FullPath(problem.keptAs.c_str());
        Say("orvika: cannot keep the earlier recording in " + fullPath + as + ": " + std::strerror(problem.error)
            + "; it is left as it is" + kNoRecording);
        avi::Notice(avi::RefusedNews(fullPath,
            "the earlier recording in it could not be kept" + as + " (" + std::strerror(problem.error)
                + "), so it is left as it is"));
        break;
    }
    case Kind::None:
        break;
    }
}

void avi::SayKept(const std::string& fullPath, const std::string& keptAs)
{
    Say("orvika: the earlier recording in " + fullPath + " is kept as " + FullPath(keptAs.c_str()));
}

void avi::SayCannotWrite(const std::string& fullPath, int error, std::uint32_t frames)
{
    const std::string kept = Keeps(frames);
    Say("orvika: cannot write to " + fullPath + ": " + std::strerror(error) + "; the recording stops, " + kept);
    avi::Notice(avi::WriteFailedNews(fullPath, std::strerror(error), kept));
}

void avi::SayReserveReached(const std::string& fullPath, std::uint64_t reserve, std::uint32_t frames)
{
    const std::string kept = avi::SizeInWords(reserve) + " kept free for other programs";
    Say("orvika: the disk of " + fullPath + " is down to the " + kept + "; the recording stops, " + Keeps(frames));
    avi::Notice(avi::ReserveReachedNews(fullPath, kept, Keeps(frames)));
}

void avi::SayTimeLeft(const std::string& fullPath, std::uint64_t reserve, std::chrono::seconds left)
{
    const std::string when = avi::TimeInWords(left);
    const std::string kept = avi::SizeInWords(reserve) + " kept free";
    Say("orvika: at this rate the disk of " + fullPath + " is down to the " + kept + " in " + when
        + "; the recording stops then");
    avi::Notice(avi::TimeLeftNews(fullPath, kept, when));
}

void avi::SayFallingBehind(const std::string& fullPath)
{
    Say("orvika: the disk is falling behind with " + fullPath + "; frames are left out of the recording until it "
        "catches up");
    avi::Notice(avi::FallingBehindNews(fullPath));
}

void avi::SayCaughtUp(const std::string& fullPath, std::uint32_t frames)
{
    Say("orvika: the disk has caught up with " + fullPath + "; " + NotWritten(frames));
    avi::Notice(avi::CaughtUpNews(fullPath, NotWritten(frames)));
}

// Abandon rounds the wait up (1200 ms reads as 2 s) and adds left-out to queued frames: 3 and 5
// give 8, without one still being written.
void avi::SayDidNotAnswer(const std::string& fullPath, long long seconds, std::uint32_t frames)
{
    Say("orvika: the disk did not answer for " + fullPath + " within " + std::to_string(seconds)
        + " s; the recording ends as far as it got, " + NotWritten(frames));
    avi::Notice(avi::DidNotAnswerNews(fullPath, seconds, NotWritten(frames)));
}
