// Opening a file to record into: one recorder per file, only regular files,
// never blocking, and every refusal said in one line that names the file's
// full path and the reason, with nothing in the file touched.
#include "platform/avifile/recording_file.h"
#include "tests/platform/avifile/avi_service_fixture.h"
#include "tests/platform/avifile/said_lines.h"
#include "tests/support/deadline.h"
#include "tests/support/strict_skip.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <set>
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

std::string Kept(const std::string& file, const std::string& keptAs)
{
    return "orvika: the earlier recording in " + file + " is kept as " + keptAs;
}

time_t ModifiedAt(const std::string& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_mtime : 0;
}

// Beside `file`, "Test 2026-12-18 10.42.05.avi" for a Test.avi last
// written then (local time), " (2)" and on before the extension after that.
std::string KeptName(const std::string& file, time_t modified, int attempt = 1)
{
    std::tm local{};
    ::localtime_r(&modified, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1,
        local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    return folder + "Test " + stamp + (attempt > 1 ? " (" + std::to_string(attempt) + ")" : "") + ".avi";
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

    // Released: the lock went with it. The recording it made is kept aside
    // first, which is the one line said.
    const std::string kept = KeptName(file, ModifiedAt(file));
    OpenOutcome after = Open(file);
    EXPECT_EQ(after.result, 0);
    EXPECT_EQ(after.said, std::vector<std::string>{Kept(file, kept)});
    avitest::ExpectEveryReaderCounts(kept, 3);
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

// 2026-12-18 10:42:05, local time: the moment the earlier files were last
// written, which their kept names tell.
time_t EarlierMoment()
{
    std::tm local{};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 11;
    local.tm_mday = 18;
    local.tm_hour = 10;
    local.tm_min = 42;
    local.tm_sec = 5;
    local.tm_isdst = -1;
    return std::mktime(&local);
}

void SetModified(const std::string& file, time_t when)
{
    const timespec times[2] = {{when, 0}, {when, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

std::set<std::string> FilesIn(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.insert(entry.path().filename().string());
    return names;
}

ino_t InodeOf(const std::string& file)
{
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 ? st.st_ino : 0;
}

// The finished recording at `file` as a process killed after its frames
// leaves it: no idx1, the RIFF and movi sizes 0 (stale, as a reader finds
// them after a crash between a frame and its header patches).
void AsLeftByAKill(const std::string& file)
{
    std::vector<std::uint8_t> bytes = avitest::ReadFile(file);
    const avitest::Chunk riff = avitest::WalkChunks(bytes, 0, bytes.size()).at(0);
    const avitest::Chunk* movi = riff.find("LIST:movi");
    const avitest::Chunk* idx1 = riff.find("idx1");
    ASSERT_TRUE(movi && idx1);
    bytes.resize(idx1->offset);
    for (std::uint64_t at : {std::uint64_t(4), movi->offset + 4})
        std::fill_n(bytes.begin() + std::ptrdiff_t(at), 4, 0);
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()),
        std::streamsize(bytes.size()));
}

// The recording at `file` cut in the middle of its first frame.
void CutInItsFirstFrame(const std::string& file)
{
    std::vector<std::uint8_t> bytes = avitest::ReadFile(file);
    const avitest::Chunk riff = avitest::WalkChunks(bytes, 0, bytes.size()).at(0);
    const avitest::Chunk* frame = riff.find("LIST:movi/00db");
    ASSERT_TRUE(frame);
    ASSERT_EQ(::truncate(file.c_str(), off_t(frame->offset + 8 + 1000)), 0);
}

// Opening Test.avi again keeps an earlier recording beside it, renamed (the
// same file, never a copy) to the time it was last written, and says so in
// one line; a file that holds no whole frame is emptied as it always was,
// without a word.
TEST_F(AviOpenTest, AnEarlierRecordingIsKeptBesideUnderItsTimeAndAFileWithoutFramesIsNot)
{
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        int frames; // kept with that many; -1: not kept
    };
    const Case cases[] = {
        {"a finished recording", [this](const std::string& f) { record(f, 3); }, 3},
        {"a recording left by a kill",
            [this](const std::string& f) {
                record(f, 2);
                AsLeftByAKill(f);
            },
            2},
        {"a recording whose stream holds no frame", [this](const std::string& f) { record(f, 0); }, -1},
        {"a file opened and released at once (a start without a session)",
            [](const std::string& f) { ASSERT_EQ(Open(f).result, 0); }, -1},
        {"a recording cut in its first frame",
            [this](const std::string& f) {
                record(f, 1);
                CutInItsFirstFrame(f);
            },
            -1},
        {"an empty file", [](const std::string& f) { WriteText(f, ""); }, -1},
        {"a file that is no AVI", [](const std::string& f) { WriteText(f, std::string(300000, 'x')); }, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = path(std::to_string(&c - cases));
        ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
        const std::string file = dir + "/Test.avi";
        c.make(file);
        SetModified(file, EarlierMoment());
        const std::vector<std::uint8_t> earlier = avitest::ReadFile(file);
        const ino_t inode = InodeOf(file);

        OpenOutcome o = Open(file);
        EXPECT_EQ(o.result, 0);
        EXPECT_EQ(avitest::Code(avitest::ReadFile(file), 0), "RIFF") << "Test.avi is made anew";
        if (c.frames < 0) {
            EXPECT_TRUE(o.said.empty()) << o.said.at(0);
            EXPECT_EQ(FilesIn(dir), std::set<std::string>{"Test.avi"});
            continue;
        }
        const std::string kept = dir + "/Test 2026-12-18 10.42.05.avi";
        EXPECT_EQ(kept, KeptName(file, EarlierMoment()));
        EXPECT_EQ(o.said, std::vector<std::string>{Kept(file, kept)});
        EXPECT_EQ(FilesIn(dir), (std::set<std::string>{"Test.avi", "Test 2026-12-18 10.42.05.avi"}));
        EXPECT_EQ(InodeOf(kept), inode) << "kept by a rename";
        EXPECT_EQ(avitest::ReadFile(kept), earlier) << "kept as it was";
        EXPECT_EQ(avitest::CountFrames(kept).counted, c.frames);
        EXPECT_EQ(ModifiedAt(kept), EarlierMoment());
    }
}

// A kept name already taken (a recording kept in the same second, or a
// file of the user's) is never replaced: the next number is taken.
TEST_F(AviOpenTest, AKeptNameAlreadyTakenIsLeftAloneAndTheNextNumberTaken)
{
    const std::string file = path("Test.avi");
    const std::string first = KeptName(file, EarlierMoment());
    WriteText(first, "a file of the user's");
    for (int attempt : {2, 3}) {
        record(file, attempt);
        SetModified(file, EarlierMoment());
        OpenOutcome o = Open(file);
        EXPECT_EQ(o.result, 0);
        const std::string kept = path("Test 2026-12-18 10.42.05 (" + std::to_string(attempt) + ").avi");
        EXPECT_EQ(o.said, std::vector<std::string>{Kept(file, kept)});
        EXPECT_EQ(avitest::CountFrames(kept).counted, attempt);
    }
    EXPECT_EQ(ReadText(first), "a file of the user's");
    EXPECT_EQ(FilesIn(dir_).size(), 4u);
}

// An earlier recording that cannot be renamed (an ordinary user in a folder
// it may not write, where the file itself is writable) is said, left as it
// is, and not recorded over.
TEST_F(AviOpenTest, AnEarlierRecordingThatCannotBeKeptIsSaidAndNotRecordedOver)
{
    const bool root = ::geteuid() == 0;
    const std::string dir = path("locked");
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    ::chmod(dir_.c_str(), 0755); // reachable by the user nobody
    const std::string file = dir + "/Test.avi";
    record(file, 3);
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    SetModified(file, EarlierMoment());
    ASSERT_EQ(::chmod(dir.c_str(), 0555), 0);
    const std::vector<std::uint8_t> earlier = avitest::ReadFile(file);
    ChildOutcome refused = OpenInChild(file, [root] {
        return !root || (::setgroups(0, nullptr) == 0 && ::setresgid(65534, 65534, 65534) == 0
            && ::setresuid(65534, 65534, 65534) == 0);
    });
    ::chmod(dir.c_str(), 0755);
    ASSERT_TRUE(refused.prepared);
    EXPECT_EQ(refused.result, AVIERR_FILEOPEN);
    EXPECT_EQ(refused.lines, 1);
    EXPECT_EQ(std::string(refused.line), "orvika: cannot keep the earlier recording in " + file + " as "
            + KeptName(file, EarlierMoment())
            + ": Permission denied; it is left as it is; this window will not record");
    EXPECT_EQ(avitest::ReadFile(file), earlier);
    EXPECT_EQ(FilesIn(dir), std::set<std::string>{"Test.avi"});
}

// A recording another program holds is neither kept nor emptied, as any
// file it holds.
TEST_F(AviOpenTest, ARecordingHeldByAnotherProcessIsNotKeptAside)
{
    const std::string file = path("Test.avi");
    record(file, 2);
    const std::vector<std::uint8_t> earlier = avitest::ReadFile(file);
    HoldingProcess other(file);
    ASSERT_TRUE(other.held());
    OpenOutcome o = Open(file);
    EXPECT_EQ(o.result, AVIERR_FILEOPEN);
    EXPECT_EQ(o.said, std::vector<std::string>{"orvika: " + file + " is being recorded by another program (pid "
                          + std::to_string(other.pid()) + "); this window will not record"});
    EXPECT_EQ(avitest::ReadFile(file), earlier);
    EXPECT_EQ(FilesIn(dir_), std::set<std::string>{"Test.avi"});
}

} // namespace
