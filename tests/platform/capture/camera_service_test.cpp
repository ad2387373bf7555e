// The program's link to PipeWire's daemon: where the daemon's socket is, and
// whether the daemon a link reached is gone, against a listening socket the
// test holds as the daemon.
#include "platform/capture/gstreamer/camera_service.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Environment handles just these names: a variable that a case sets but this list lacks would be
// ignored without a word.
constexpr const char* kVariables[] = { "PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "XDG_RUNTIME_DIR", "USERPROFILE" };

// Sets the variables a case names (and unsets the others) for its lifetime.
class Environment {
public:
    explicit Environment(const std::map<std::string, std::string>& values)
    {
        for (const char* name : kVariables) {
            // The value is copied before the variable is changed, as getenv's pointer need not
            // stay valid after setenv or unsetenv. A variable that was not set gets no entry in
            // saved_.
            if (const char* value = std::getenv(name))
                saved_[name] = value;
            auto it = values.find(name);
            if (it == values.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }
    ~Environment()
    {
        for (const char* name : kVariables) {
            auto it = saved_.find(name);
            // No entry means the variable was unset before, so it is unset again rather than left
            // with the case's value.
            if (it == saved_.end())
                unsetenv(name);
            else
                setenv(name, it->second.c_str(), 1);
        }
    }
    // A copy would restore the variables a second time, perhaps over a later change.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

private:
    std::map<std::string, std::string> saved_;
};

TEST(PipeWireSocketPath, FollowsTheRemoteAndTheRuntimeFolders)
{
    struct Case {
        const char* name;
        std::map<std::string, std::string> environment;
        const char* path;
    };
    const Case cases[] = {
        { "the default name in the user's runtime folder", { { "XDG_RUNTIME_DIR", "/run/user/1000" } },
            "/run/user/1000/pipewire-0" },
        { "PipeWire's own runtime folder first",
            { { "PIPEWIRE_RUNTIME_DIR", "/pw" }, { "XDG_RUNTIME_DIR", "/run/user/1000" } }, "/pw/pipewire-0" },
        { "a remote's name", { { "PIPEWIRE_REMOTE", "pipewire-1" }, { "XDG_RUNTIME_DIR", "/run/user/1000" } },
            "/run/user/1000/pipewire-1" },
        { "a remote's path, whatever the folders",
            { { "PIPEWIRE_REMOTE", "/tmp/other/socket" }, { "XDG_RUNTIME_DIR", "/run/user/1000" } },
            "/tmp/other/socket" },
        { "empty variables as unset",
            { { "PIPEWIRE_REMOTE", "" }, { "PIPEWIRE_RUNTIME_DIR", "" }, { "XDG_RUNTIME_DIR", "/x" } },
            "/x/pipewire-0" },
        { "USERPROFILE last", { { "USERPROFILE", "/home/u" } }, "/home/u/pipewire-0" },
        { "no folder at all", {}, "" },
    };
    for (const Case& c : cases) {
        // Lives for one pass of the loop, so the old values are back before the next case saves
        // them.
        Environment environment(c.environment);
        EXPECT_EQ(capture::PipeWireSocketPath(), c.path) << c.name;
    }
}

// A listening socket in a folder of its own, as the daemon's.
class Daemon {
public:
    Daemon()
    {
        char folder[] = "/tmp/orvika-service-XXXXXX";
        folder_ = mkdtemp(folder);
        path_ = folder_ + "/pipewire-0";
        listener_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        // The path has 26 + 11 = 37 characters, 38 bytes with its terminator, well within the 108
        // that sun_path holds on Linux. A longer folder name has to keep to that limit.
        std::strcpy(address.sun_path, path_.c_str());
        // Once listen succeeds, a client can connect before Accept is called; the connection waits
        // in the backlog.
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(listener_, 4) != 0)
            ADD_FAILURE() << "the test's daemon socket: " << std::strerror(errno);
    }
    ~Daemon()
    {
        for (int fd : { client_, listener_ })
            if (fd >= 0)
                close(fd);
        // Closing a bound socket leaves its file in place, and rmdir removes only an empty folder,
        // so the file goes first.
        unlink(path_.c_str());
        rmdir(folder_.c_str());
    }
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    const std::string& path() const { return path_; }
    // Blocks until a client has connected, so the tests create their link first. Say needs the
    // descriptor stored here.
    void Accept() { client_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC); }
    void Say(const char* bytes) { ASSERT_GT(write(client_, bytes, std::strlen(bytes)), 0); }
    // Gone, as a daemon that ends: every socket of its own closed.
    void End()
    {
        // Works through pointers so that the members themselves become -1; the destructor then
        // skips them and cannot close a number that has since been given to another file.
        for (int* fd : { &client_, &listener_ }) {
            if (*fd >= 0)
                close(*fd);
            *fd = -1;
        }
    }

private:
    std::string folder_;
    std::string path_;
    int listener_ = -1;
    int client_ = -1;
};

TEST(ServiceLink, TellsTheDaemonGoneOnlyOnceItsEndCloses)
{
    Daemon daemon;
    capture::ServiceLink link(daemon.path());
    ASSERT_TRUE(link.connected());
    EXPECT_FALSE(link.hungUp()) << "not yet taken by the daemon";
    daemon.Accept();
    EXPECT_FALSE(link.hungUp());
    daemon.Say("what a daemon may send"); // readable is not gone
    EXPECT_FALSE(link.hungUp());
    daemon.End();
    EXPECT_TRUE(link.hungUp());
    EXPECT_TRUE(link.hungUp()) << "and stays so";
}

TEST(ServiceLink, TellsTheDaemonGoneBeforeItTookTheConnection)
{
    Daemon daemon;
    capture::ServiceLink link(daemon.path());
    ASSERT_TRUE(link.connected());
    // The connection is still in the listener's backlog, and closing the listener ends it too,
    // without any accepted socket to close.
    daemon.End();
    EXPECT_TRUE(link.hungUp());
}

TEST(ServiceLink, MovedTheConnectionGoesAlong)
{
    Daemon daemon;
    capture::ServiceLink link(daemon.path());
    daemon.Accept();
    // Starts without a connection, so the next line tests move assignment and not move
    // construction.
    capture::ServiceLink kept;
    kept = std::move(link);
    EXPECT_TRUE(kept.connected());
    daemon.End();
    EXPECT_TRUE(kept.hungUp());
}

TEST(ServiceLink, NoDaemonNoLink)
{
    // Declared outside the block so that the link, made while the socket file still exists, can be
    // checked after the daemon object is gone.
    std::optional<capture::ServiceLink> link;
    {
        Daemon daemon;
        std::string path = daemon.path();
        daemon.End(); // its socket file is left behind, as after a crash
        // The file is there but nobody listens on it, so connecting is refused; the path under
        // /nonexistent below covers a file that is missing.
        link.emplace(path);
    }
    EXPECT_FALSE(link->connected());
    EXPECT_FALSE(link->hungUp()) << "no link tells nothing";
    EXPECT_FALSE(capture::ServiceLink("/nonexistent/pipewire-0").connected());
    EXPECT_FALSE(capture::ServiceLink("").connected());
}

} // namespace
