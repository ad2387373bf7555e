// Opening a file to record into: one recorder per file, only regular files,
// never blocking, and every refusal said in one line that names the file's
// full path and the reason, with nothing in the file touched.
#include "platform/avifile/recording_file.h"
#include "tests/platform/avifile/avi_service_fixture.h"
#include "tests/platform/avifile/said_lines.h"
#include "tests/support/deadline.h"
#include "tests/support/strict_skip.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

const std::string kEarlier = "an earlier recording that must stay as it is";

void WriteText(const std::string& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

std::string ReadText(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Refused(const std::string& file, const std::string& reason)
{
    return "orvika: cannot record into " + file + ": " + reason + "; this window will not record";
}

// A process that holds the file as a recording does: its own open file
// description with a write lock on the whole file. Raw system calls only in
// the child, which waits until the parent lets it go.
class HoldingProcess {
public:
    explicit HoldingProcess(const std::string& file)
    {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0666);
            struct flock lock {};
            lock.l_type = F_WRLCK;
            char held = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 1 : 0;
            [[maybe_unused]] ssize_t n = ::write(ready[1], &held, 1);
            n = ::read(release[0], &held, 1);
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char held = 0;
        held_ = ::read(ready[0], &held, 1) == 1 && held == 1;
        ::close(ready[0]);
    }
    ~HoldingProcess()
    {
        if (pid_ <= 0)
            return;
        ::close(release_);
        ::waitpid(pid_, nullptr, 0);
    }
    bool held() const { return held_; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int release_ = -1;
    bool held_ = false;
};

struct OpenOutcome {
    HRESULT result = -1;
    bool gotFile = false;
    std::vector<std::string> said;
};

OpenOutcome Open(const std::string& file)
{
    SaidLines lines;
    OpenOutcome outcome;
    PAVIFILE handle = nullptr;
    outcome.result = AVIFileOpenA(&handle, file.c_str(), OF_WRITE | OF_CREATE, nullptr);
    outcome.gotFile = handle != nullptr;
    if (handle)
        AVIFileRelease(handle);
    outcome.said = lines.take();
    return outcome;
}

// Runs Open in a forked child after `prepare` (which may become another user
// or mount something of its own); false when `prepare` could not be done.
struct ChildOutcome {
    bool prepared = false;
    HRESULT result = -1;
    int lines = 0;
    char line[1024] = {};
};

ChildOutcome OpenInChild(const std::string& file, const std::function<bool()>& prepare)
{
    ChildOutcome outcome;
    int report[2];
    if (::pipe(report) != 0)
        return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ChildOutcome mine;
        mine.prepared = prepare();
        if (mine.prepared) {
            OpenOutcome o = Open(file);
            mine.result = o.result;
            mine.lines = int(o.said.size());
            if (!o.said.empty())
                std::strncpy(mine.line, o.said[0].c_str(), sizeof mine.line - 1);
        }
        [[maybe_unused]] ssize_t n = ::write(report[1], &mine, sizeof mine);
        ::_exit(0);
    }
    ::close(report[1]);
    if (::read(report[0], &outcome, sizeof outcome) != ssize_t(sizeof outcome))
        outcome = {};
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return outcome;
}

using AviOpenTest = AviServiceTest;

TEST_F(AviOpenTest, AFileThatCannotBeRecordedIntoIsRefusedInOneLineAndLeftAlone)
{
    TestDeadline deadline(60s); // a FIFO that blocked the open would hang here
    struct Case {
        const char* what;
        const char* name;
        std::function<void(const std::string&)> make;
        std::string reason;
    };
    const Case cases[] = {
        {"a directory", "dir.avi", [](const std::string& f) { ::mkdir(f.c_str(), 0755); }, "Is a directory"},
        {"a FIFO with no reader", "fifo.avi", [](const std::string& f) { ::mkfifo(f.c_str(), 0644); },
            "it is a FIFO, not a regular file"},
        {"a socket", "socket.avi",
            [](const std::string& f) {
                int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::strncpy(address.sun_path, f.c_str(), sizeof address.sun_path - 1);
                ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
                ::close(s);
            },
            "it is a socket, not a regular file"},
        {"a device behind a symbolic link", "link.avi", [](const std::string& f) { ::symlink("/dev/null", f.c_str()); },
            "it is a character device, not a regular file"},
        {"a folder that does not exist", "missing/Test.avi", [](const std::string&) {}, "No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = path(c.name);
        c.make(file);
        OpenOutcome o = Open(file);
        EXPECT_EQ(o.result, AVIERR_FILEOPEN);
        EXPECT_FALSE(o.gotFile);
        EXPECT_EQ(o.said, std::vector<std::string>{Refused(file, c.reason)});
    }
}

TEST_F(AviOpenTest, AFifoWithAReaderIsClosedAtOnceAndSentNothing)
{
    TestDeadline deadline(60s);
    const std::string file = path("Test.avi");
    ASSERT_EQ(::mkfifo(file.c_str(), 0644), 0);
    const int reader = ::open(file.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    OpenOutcome o = Open(file);
    EXPECT_EQ(o.result, AVIERR_FILEOPEN);
    EXPECT_EQ(o.said, std::vector<std::string>{Refused(file, "it is a FIFO, not a regular file")});
    char byte = 0;
    EXPECT_EQ(::read(reader, &byte, 1), 0) << "the reader sees the end, with no byte before it";
    ::close(reader);
}

TEST_F(AviOpenTest, AFileHeldByAnotherProcessIsNeitherEmptiedNorOpened)
{
    const std::string file = path("Test.avi");
    WriteText(file, kEarlier);
    HoldingProcess other(file);
    ASSERT_TRUE(other.held());
    OpenOutcome o = Open(file);
    EXPECT_EQ(o.result, AVIERR_FILEOPEN);
    EXPECT_FALSE(o.gotFile);
    EXPECT_EQ(o.said, std::vector<std::string>{"orvika: " + file + " is being recorded by another program (pid "
                          + std::to_string(other.pid()) + "); this window will not record"});
    EXPECT_EQ(ReadText(file), kEarlier);
}

TEST_F(AviOpenTest, AFileNobodyHoldsIsReplacedAndHeldWhileOpen)
{
    const std::string file = path("Test.avi");
    WriteText(file, std::string(300000, 'x'));
    ServiceRecording first;
    ASSERT_EQ(first.open(file), 0);
    ASSERT_EQ(first.writeFrame(), 0);
    ASSERT_EQ(first.writeFrame(), 0);

    OpenOutcome second = Open(file); // a second recording in this program, as from another thread
    EXPECT_EQ(second.result, AVIERR_FILEOPEN);
    EXPECT_EQ(second.said,
        std::vector<std::string>{"orvika: " + file + " is being recorded by this program already; this window will not record"});

    ASSERT_EQ(first.writeFrame(), 0) << "the first recording goes on untouched";
    first.release();
    avitest::ExpectEveryReaderCounts(file, 3);
    expectDecodedFrames(file, 3);

    OpenOutcome after = Open(file); // released: the lock went with it
    EXPECT_EQ(after.result, 0);
    EXPECT_TRUE(after.said.empty());
}

// The open itself: a file that holds an earlier recording is emptied once
// the lock is ours; an empty one (a new file) is taken as it is.
TEST_F(AviOpenTest, TheOpenEmptiesAFileThatHoldsSomething)
{
    for (const std::size_t earlier : { std::size_t(300000), std::size_t(0) }) {
        const std::string file = path("Test.avi");
        WriteText(file, std::string(earlier, 'x'));
        avi::OpenProblem problem;
        const int fd = avi::OpenRecordingFile(file.c_str(), problem);
        ASSERT_GE(fd, 0) << "a file of " << earlier << " bytes: " << std::strerror(problem.error);
        struct stat opened {};
        ASSERT_EQ(::fstat(fd, &opened), 0);
        EXPECT_EQ(opened.st_size, 0) << "a file of " << earlier << " bytes was not emptied";
        ::close(fd);
    }
}

TEST_F(AviOpenTest, AFolderTheUserMayNotWriteAndAReadOnlyMount)
{
    const bool root = ::geteuid() == 0;
    std::string dir = path("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0555), 0);
    ::chmod(dir_.c_str(), 0755); // reachable by the user nobody
    const std::string unwritable = dir + "/Test.avi";
    // Root may write anywhere: the child becomes the user nobody first.
    ChildOutcome denied = OpenInChild(unwritable, [root] {
        return !root || (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
            && ::setresuid(65534, 65534, 65534) == 0);
    });
    ASSERT_TRUE(denied.prepared);
    EXPECT_EQ(denied.result, AVIERR_FILEOPEN);
    EXPECT_EQ(denied.lines, 1);
    EXPECT_EQ(std::string(denied.line), Refused(unwritable, "Permission denied"));

    // A read-only mount of the child's own, which goes with it.
    const std::string readOnly = path("ro");
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0755), 0);
    ChildOutcome refused = OpenInChild(readOnly + "/Test.avi", [&readOnly] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0
            && ::mount("tmpfs", readOnly.c_str(), "tmpfs", MS_RDONLY, "size=64k") == 0;
    });
    if (!refused.prepared)
        SKIP_OR_FAIL_IF_STRICT("a read-only mount needs the right to mount (root)");
    EXPECT_EQ(refused.result, AVIERR_FILEOPEN);
    EXPECT_EQ(refused.lines, 1);
    EXPECT_EQ(std::string(refused.line), Refused(readOnly + "/Test.avi", "Read-only file system"));
}

} // namespace
