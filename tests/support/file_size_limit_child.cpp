/*
 * Forks a child that lowers its own file size limit, runs the work and writes the report to a
 * pipe, while the parent reads it and then collects the exit status.
 */
#include "tests/support/file_size_limit_child.h"

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace {

[[noreturn]] void RunChild(std::uint64_t limitBytes, void* report, std::size_t size,
    const std::function<void(void*)>& work, int out)
{
    ::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limits are equal, so an unprivileged child can't raise its limit again.
    const rlimit limit{limitBytes, limitBytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        ::_exit(2);
    // An exception must not unwind into the test runner's loop: the child
    // would go on to run the remaining tests.
    try {
        work(report);
    } catch (...) {
        ::_exit(3);
    }
    const bool sent = ::write(out, report, size) == ssize_t(size);
    ::_exit(sent ? 0 : 1);
}

bool ReadAll(int in, void* report, std::size_t size)
{
    auto* at = static_cast<char*>(report);
    std::size_t got = 0;
    // A pipe may deliver the report in pieces, say 10 of 16 bytes and then 6; end of file or an
    // error before the last byte gives false.
    while (got < size) {
        const ssize_t n = ::read(in, at + got, size - got);
        if (n <= 0)
            return false;
        got += std::size_t(n);
    }
    return true;
}

} // namespace

FileSizeLimitedRun RunInFileSizeLimitedChild(std::uint64_t limitBytes, void* report, std::size_t size,
    const std::function<void(void*)>& work)
{
    FileSizeLimitedRun run;
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return run;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        RunChild(limitBytes, report, size, work, pipeEnds[1]);
    }
    ::close(pipeEnds[1]);
    if (child < 0) {
        ::close(pipeEnds[0]);
        return run;
    }
    // Read before waiting: a child with a report larger than the pipe's buffer blocks until
    // someone reads.
    run.reported = ReadAll(pipeEnds[0], report, size);
    ::close(pipeEnds[0]);
    ::waitpid(child, &run.status, 0);
    return run;
}
