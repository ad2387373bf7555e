// A V4L2 camera's own controls (exposure and its auto mode, gain, white
// balance, power-line frequency, focus ...), read from and written to the
// device node through the kernel's control ioctls, as the source dialog's
// controls. The node is opened for its controls only: the pipeline's source
// element streams from a descriptor of its own, which V4L2 allows, and a
// control written here reaches the next frames it delivers.
// Device access goes through V4l2Device so that tests can stand a fake
// device in for the kernel.
#pragma once

#include "platform/capture/dialogs/source_dialog.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The system calls used on the node; each keeps its system call's contract
// (-1 and errno on failure).
struct V4l2Device {
    int (*open)(const char* path);
    int (*close)(int fd);
    int (*ioctl)(int fd, unsigned long request, void* arg);
};

namespace capture {
// ::open (read-write, non-blocking, close-on-exec), ::close and ::ioctl
// (retried when a signal interrupts it).
const V4l2Device& SystemV4l2Device();
} // namespace capture

class V4l2Controls : public SourceSettings {
public:
    // How long a control's read or write may take before the camera counts
    // as not answering for it. uvcvideo gives each control request 5 s
    // (its control timeout) and then fails it with ETIMEDOUT, which is the
    // usual way a control is found silent; a call still running a second
    // after that is stuck for another reason, and counts the same.
    static constexpr std::chrono::milliseconds kAnswerBound { 6000 };

    // Told of each call about to reach the camera for one control (its name
    // and label), and of its end (both empty): what a watch of the calling
    // thread needs to tell a call that hangs.
    using CallWatch = std::function<void(const std::string& name, const std::string& label)>;

    // Null when the node cannot be opened (permission denied, unplugged,
    // no such node); the reason goes to the capture log. A node that is not
    // a camera opens and has no controls.
    static std::unique_ptr<V4l2Controls> Open(const std::string& devicePath,
        const V4l2Device& device = capture::SystemV4l2Device());
    ~V4l2Controls() override;
    V4l2Controls(const V4l2Controls&) = delete;
    V4l2Controls& operator=(const V4l2Controls&) = delete;

    // The device's adjustable controls with their current values, defaults
    // and states, read when called: integers as ranges, booleans as Off/On,
    // menus as their items; inactive ones (a manual value while its automatic
    // mode is on) marked so, as are those whose change may move others
    // (V4L2's update flag).
    std::vector<SourceControl> Describe() override;
    // The controls the last Describe() listed, their values and states read
    // again (a control that cannot be read now keeps its last value). A
    // control the camera does not answer for is not asked again.
    std::vector<SourceControl> Reread() override;

    // Describe() in steps, for a thread that shows what it has as it goes:
    // List() walks the controls (from the driver's memory: quick even on a
    // camera that does not answer for them) and gives them awaited, with the
    // values they were last read with (else their defaults); ReadAwaited()
    // then reads one awaited control, those that answered before first;
    // false once none is left. A control whose read fails otherwise than by
    // time (UVC cameras commonly refuse one with EIO) is left out of the list.
    std::vector<SourceControl> List();
    bool ReadAwaited();
    // The listed controls as last read, without asking the camera.
    std::vector<SourceControl> Shown() const;
    // Set() and Apply() by the controls' names; unknown names are passed by.
    void SetNamed(const std::string& name, int value);
    void ApplyNamed(const std::vector<std::pair<std::string, int>>& values);
    void Watch(CallWatch watch) { watch_ = std::move(watch); }
    // Every listed control awaited again, as after List(): for a camera
    // opened again.
    void AwaitAll();

    // Values and indexes in the order the last Describe() gave the controls
    // (indexes into the choices for the controls with choices). Only values
    // that differ from the device's current ones are written, clamped to the
    // control's range and rounded to its step; a write the device refuses is
    // logged and the others still go. A control not yet read, or one the
    // camera does not answer for, is left as it is.
    void Set(std::size_t index, int value) override;
    // Active manual values first, then the modes, then the manual values
    // again: a manual value lands while its automatic mode is still off, and
    // one that comes alive with its mode lands after it.
    void Apply(const std::vector<int>& values) override;

    // Lets go of the node: the camera is lost. A descriptor held on an
    // unplugged camera keeps its device number taken, so the kernel gives
    // the camera another number when it comes back; until Reopen() the
    // controls neither read nor write. An ioctl that finds the camera gone
    // (ENODEV) lets go of it too.
    void Release();
    // Opens the node again at `devicePath` (the camera back) if it was let
    // go of; whether it is open now. The controls the last Describe() listed
    // are the ones read and set.
    bool Reopen(const std::string& devicePath);
    bool IsOpen() const { return fd_ >= 0; }

private:
    struct Control {
        std::uint32_t id = 0;
        std::uint32_t type = 0;
        std::string name;
        std::string label;
        int min = 0;
        int max = 0;
        int step = 1;
        std::int64_t defaultValue = 0;
        std::uint32_t flags = 0;
        std::vector<std::int64_t> choiceIds; // menu ids (indexes or values) in choice order
        std::vector<std::string> choices;
        int lastValue = 0;                   // as last read, in the device's terms
        bool awaited = false;                // listed, its value not yet read
        bool answering = true;               // false: a call on it timed out (see kAnswerBound)
        bool answeredBefore = true;          // when it was last listed
    };

    struct Queried;

    V4l2Controls(const std::string& devicePath, const V4l2Device& device, int fd);
    std::vector<Control> enumerate() const;
    SourceControl shown(const Control& control) const;
    // Writes one value (in the dialog's terms) unless the device has it already.
    void change(Control& control, int value);
    bool query(std::uint32_t id, Queried& out) const;
    void readMenu(Control& control, const Queried& q) const;
    bool read(Control& control, int& value) const;
    bool setOnDevice(Control& control, int value);
    bool queried(Control& control, Queried& out) const;
    // Whether the last call timed out, marking the control not answering.
    bool silenced(Control& control) const;
    void apply(const std::vector<std::optional<int>>& values);
    bool usable(const Control& control) const { return !control.awaited && control.answering; }
    int indexOf(const std::string& name) const;
    // The id the walk goes on from when the query after `from` fails
    // otherwise than by its end: the control that did not answer is passed
    // by. 0: none found near.
    std::uint32_t skipSilent(std::uint32_t from) const;
    int settable(const Control& control, int value) const;
    // The device's ioctl on the node; -1 with ENODEV once it is let go of.
    int call(unsigned long request, void* arg) const;
    void closeNode() const;

    std::string path_;
    const V4l2Device& device_;
    mutable int fd_ = -1; // -1: let go of (the camera lost)
    mutable bool extendedQuery_ = true; // until the driver says it lacks VIDIOC_QUERY_EXT_CTRL
    mutable bool lastCallTimedOut_ = false; // ETIMEDOUT, or longer than kAnswerBound
    CallWatch watch_;
    // What Describe() last listed: the controls Set() and Apply() index.
    std::vector<Control> listed_;
};
